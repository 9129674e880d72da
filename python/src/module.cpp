// dbasefilter._native: the table reader for the Python package. A Reader
// opens a table with the package's options and gives its rows a batch at a
// time as Python values, or all of them as numpy arrays; the reading itself
// runs without the GIL.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "arena_reserve.h"
#include "chunk_pipeline.h"
#include "reader.h"
#include "values.h"

namespace py = pybind11;

namespace pydbf {

namespace {

PyObject *errorClass = nullptr;

[[noreturn]] void Fail(const std::string &message) {
    PyErr_SetString(errorClass, message.c_str());
    throw py::error_already_set();
}

class PyReader {
public:
    PyReader(const std::string &path, const std::string &filter, const std::optional<std::string> &encoding,
             const std::optional<std::vector<std::string>> &columns, const std::string &values,
             const std::string &deleted, const std::string &decimals, uint64_t first, int64_t count) {
        Options options;
        options.filterLibrary = filter;
        options.encoding = encoding.value_or("");
        options.columns = columns.value_or(std::vector<std::string>{});
        options.filterValues = values == "filter";
        options.deleted = deleted;
        options.decimalsAsFloat = decimals != "decimal";
        options.first = first_ = first;
        options.count = count_ = count;
        path_ = path;
        options_ = options;
        std::string error;
        {
            py::gil_scoped_release unlocked;
            reader_ = Reader::Open(path, options, &error);
        }
        if (!reader_) Fail(error);
        for (const FieldInfo &f : reader_->Fields()) {
            Column column;
            column.kind = f.kind;
            columns_.push_back(column);
            ahead_.push_back(std::move(column));
            names_.push_back(py::reinterpret_steal<py::object>(
                PyUnicode_InternFromString(f.name.c_str())));
        }
    }

    PyReader(const PyReader &) = delete;
    PyReader &operator=(const PyReader &) = delete;
    ~PyReader() {
        py::gil_scoped_release unlocked;
        if (pending_.valid()) pending_.wait();
        rowPipeline_.reset();
    }

    py::list Fields() const {
        py::list fields;
        for (const FieldInfo &f : reader_->Fields())
            fields.append(
                py::make_tuple(f.name, std::string(1, f.type), KindName(f.kind), f.width, f.decimals, f.nullable));
        return fields;
    }

    py::dict Info() const {
        const TableInfo info = reader_->Info();
        py::dict d;
        d["layout"] = info.layout;
        d["version"] = info.version;
        d["records"] = info.records;
        d["encoding"] = info.encoding;
        d["encoding_reason"] = info.encodingReason;
        d["memo_file"] = info.memoFile.empty() ? py::object(py::none()) : py::object(py::str(info.memoFile));
        d["warnings"] = info.warnings;
        return d;
    }

    std::vector<std::string> Warnings() const { return readWarnings_ ? *readWarnings_ : reader_->Warnings(); }

    // The next rows, at most maxRows: dicts of name to value (the names
    // given as `keys`, else the output names), or tuples. A null of the
    // columns in `empty` is "" (the drop-in's blank character fields). The
    // next batch is read in another thread meanwhile; with threads > 1 (at
    // the first call) the range is read in chunks by that many threads.
    py::list Rows(size_t maxRows, bool asTuple, const std::optional<std::vector<std::string>> &keys,
                  const std::vector<size_t> &empty, size_t threads, uint64_t chunkRecords) {
        if (!rowsStarted_ && threads > 1) StartRowPipeline(threads, std::max<uint64_t>(chunkRecords, 1));
        if (!rowsStarted_ && rowPipeline_ && RangeRecords() >= kReserveRecords) rowReserve_.emplace();
        rowsStarted_ = true;
        const std::vector<Column> *source = &columns_;
        size_t begin = 0;
        size_t rows = 0;
        if (rowPipeline_) {
            source = NextRowsOfChunks(maxRows, &begin, &rows);
        } else {
            rows = NextRowsAhead(maxRows);
        }
        if (rows == 0) rowReserve_.reset();
        std::vector<py::object> names = names_;
        if (keys) {
            if (keys->size() != names.size()) throw py::value_error("one key per column");
            for (size_t c = 0; c < names.size(); ++c)
                names[c] = py::reinterpret_steal<py::object>(PyUnicode_InternFromString((*keys)[c].c_str()));
        }
        std::vector<uint8_t> blankIsEmpty(columns_.size());
        for (const size_t c : empty)
            if (c < blankIsEmpty.size()) blankIsEmpty[c] = 1;
        py::list out(rows);
        const std::vector<Column> &columns = *source;
        const size_t width = columns.size();
        for (size_t i = 0; i < rows; ++i) {
            const size_t r = begin + i;
            PyObject *row = asTuple ? PyTuple_New(static_cast<Py_ssize_t>(width)) : PyDict_New();
            if (row == nullptr) throw py::error_already_set();
            PyList_SET_ITEM(out.ptr(), static_cast<Py_ssize_t>(i), row);
            for (size_t c = 0; c < width; ++c) {
                PyObject *value = nullptr;
                if (blankIsEmpty[c] && columns[c].null[r]) {
                    value = emptyText_.inc_ref().ptr();
                } else {
                    value = CellObject(columns[c], r);
                    if (value == nullptr) throw py::error_already_set();
                }
                if (asTuple) {
                    PyTuple_SET_ITEM(row, static_cast<Py_ssize_t>(c), value);
                } else {
                    const int failed = PyDict_SetItem(row, names[c].ptr(), value);
                    Py_DECREF(value);
                    if (failed) throw py::error_already_set();
                }
            }
        }
        return out;
    }

    // Every row left, column by column. The range is read in chunks of
    // records by `threads` threads, each with a table of its own, while
    // this thread makes the chunks' values, in record order, into the
    // columns' arrays: the text of a few chunks is held at a time, not the
    // whole table's.
    py::list Columns(size_t threads, uint64_t chunkRecords) {
        chunkRecords = std::max<uint64_t>(chunkRecords, 1);
        if (rowPipeline_) throw py::value_error("this reader's rows are read in chunks; its columns are not at hand");
        const uint64_t most = RangeRecords();
        // The range's rows are at most its records (and at least the rows
        // read ahead).
        const size_t room = static_cast<size_t>(most) + (pending_.valid() ? kBatchRows : 0);
        const std::vector<Column> shape = Shape();
        std::vector<Column> joined = shape;
        std::vector<CellList> objects;
        for (size_t c = 0; c < joined.size(); ++c) {
            objects.emplace_back(IsObjectKind(joined[c].kind) ? room : 0);
            if (!IsObjectKind(joined[c].kind)) joined[c].Reserve(room);
        }
        auto take = [&](std::vector<Column> &chunk) {
            for (size_t c = 0; c < chunk.size(); ++c) {
                if (IsObjectKind(chunk[c].kind)) {
                    objects[c].Append(chunk[c]);
                } else {
                    Join(chunk[c], joined[c]);
                }
                chunk[c].Clear();
            }
        };
        if (pending_.valid()) {
            // Rows were read: the rest follows the batch read ahead.
            {
                py::gil_scoped_release unlocked;
                pending_.get();
            }
            if (!aheadError_.empty()) Fail(aheadError_);
            take(ahead_);
            for (;;) {
                for (Column &c : columns_) c.Clear();
                const size_t rows = ReadUnlocked(kBatchRows);
                if (rows == 0) break;
                take(columns_);
            }
        } else {
            std::optional<ArenaReserve> reserve;
            if (threads > 1 && most >= kReserveRecords) reserve.emplace();
            const uint64_t chunks = (most + chunkRecords - 1) / chunkRecords;
            ChunkPipeline pipeline(path_, options_, shape, first_, most, chunkRecords,
                                   static_cast<size_t>(std::clamp<uint64_t>(chunks, 1, std::max<size_t>(threads, 1))));
            for (uint64_t i = 0; i < chunks; ++i) {
                std::vector<Column> *chunk = nullptr;
                std::string error;
                {
                    py::gil_scoped_release unlocked;
                    chunk = pipeline.Wait(i, &error);
                }
                if (chunk == nullptr) Fail(error);
                take(*chunk);
                pipeline.Done(i);
            }
            readWarnings_ = pipeline.Warnings();
        }
        py::list out;
        for (size_t c = 0; c < joined.size(); ++c) {
            out.append(IsObjectKind(joined[c].kind) ? objects[c].Array() : ColumnArrays(std::move(joined[c])));
        }
        return out;
    }

private:
    static constexpr size_t kBatchRows = 65536;
    // Memory faulted in ahead (ArenaReserve) for reads in threads of at
    // least this many records: fewer make too few objects to be worth a
    // faulting thread, and a read in one thread, bound by the library's
    // read, measured slower with one.
    static constexpr uint64_t kReserveRecords = 65536;

    // The next batch of the one reader, the one after it read meanwhile.
    size_t NextRowsAhead(size_t maxRows) {
        size_t rows = 0;
        if (pending_.valid()) {
            {
                py::gil_scoped_release unlocked;
                rows = pending_.get();
            }
            std::swap(columns_, ahead_);
            if (!aheadError_.empty()) Fail(aheadError_);
        } else {
            for (Column &c : columns_) c.Clear();
            rows = ReadUnlocked(maxRows);
        }
        if (rows != 0) {
            pending_ = std::async(std::launch::async, [this, maxRows] {
                for (Column &c : ahead_) c.Clear();
                size_t next = 0;
                aheadError_.clear();
                if (!reader_->Read(ahead_, maxRows, &next, &aheadError_)) return size_t{0};
                return next;
            });
        }
        return rows;
    }

    void StartRowPipeline(size_t threads, uint64_t chunkRecords) {
        const uint64_t most = RangeRecords();
        rowChunks_ = (most + chunkRecords - 1) / chunkRecords;
        if (rowChunks_ == 0) return;
        rowPipeline_ = std::make_unique<ChunkPipeline>(
            path_, options_, Shape(), first_, most, chunkRecords,
            static_cast<size_t>(std::min<uint64_t>(rowChunks_, threads)));
    }

    // At most maxRows rows of the chunk at hand, the chunk after it once it
    // is used up: the chunk's columns, the first row in *begin.
    const std::vector<Column> *NextRowsOfChunks(size_t maxRows, size_t *begin, size_t *rows) {
        while (rowChunk_ < rowChunks_) {
            if (rowColumns_ == nullptr) {
                std::string error;
                {
                    py::gil_scoped_release unlocked;
                    rowColumns_ = rowPipeline_->Wait(rowChunk_, &error);
                }
                if (rowColumns_ == nullptr) Fail(error);
                rowOffset_ = 0;
            }
            const size_t size = rowColumns_->empty() ? 0 : (*rowColumns_)[0].size();
            if (rowOffset_ < size) {
                *begin = rowOffset_;
                *rows = std::min(maxRows, size - rowOffset_);
                rowOffset_ += *rows;
                return rowColumns_;
            }
            rowPipeline_->Done(rowChunk_++);
            rowColumns_ = nullptr;
        }
        if (rowPipeline_ && !readWarnings_) readWarnings_ = rowPipeline_->Warnings();
        *begin = *rows = 0;
        return &columns_;
    }

    // The records of the range: from its first to its count or the table's end.
    uint64_t RangeRecords() const {
        const uint64_t records = reader_->Info().records;
        const uint64_t left = records > first_ ? records - first_ : 0;
        return count_ >= 0 ? std::min<uint64_t>(left, static_cast<uint64_t>(count_)) : left;
    }

    // Columns of the fields' kinds, without rows.
    std::vector<Column> Shape() const {
        std::vector<Column> shape(columns_.size());
        for (size_t c = 0; c < shape.size(); ++c) shape[c].kind = columns_[c].kind;
        return shape;
    }

    size_t ReadUnlocked(size_t maxRows) {
        size_t rows = 0;
        std::string error;
        bool ok = false;
        {
            py::gil_scoped_release unlocked;
            ok = reader_->Read(columns_, maxRows, &rows, &error);
        }
        if (!ok) Fail(error);
        return rows;
    }

    std::string path_;
    Options options_;
    std::unique_ptr<Reader> reader_;
    std::optional<std::vector<std::string>> readWarnings_;  // of a read in ranges
    uint64_t first_ = 0;
    int64_t count_ = -1;
    std::vector<Column> columns_;
    std::vector<py::object> names_;
    // The batch read while the rows before it are made Python values.
    std::vector<Column> ahead_;
    std::string aheadError_;
    std::future<size_t> pending_;
    py::str emptyText_ = py::str("");
    // Rows read in chunks by threads (Rows with threads > 1).
    bool rowsStarted_ = false;
    std::unique_ptr<ChunkPipeline> rowPipeline_;
    std::optional<ArenaReserve> rowReserve_;  // from the first rows to the last
    uint64_t rowChunks_ = 0;
    uint64_t rowChunk_ = 0;
    std::vector<Column> *rowColumns_ = nullptr;
    size_t rowOffset_ = 0;
};

}  // namespace

}  // namespace pydbf

PYBIND11_MODULE(_native, m) {
    using pydbf::PyReader;
    m.doc() = "The dbasefilter table reader (see the dbasefilter package)";
    pydbf::ImportValueTypes();
    pydbf::InstallArenaSource();
    static py::exception<std::runtime_error> error(m, "Error");
    pydbf::errorClass = error.ptr();
    m.attr("filter_library_name") = pydbf::FilterLibraryName();
    py::class_<PyReader>(m, "Reader")
        .def(py::init<const std::string &, const std::string &, const std::optional<std::string> &,
                      const std::optional<std::vector<std::string>> &, const std::string &, const std::string &,
                      const std::string &, uint64_t, int64_t>(),
             py::arg("path"), py::arg("filter"), py::kw_only(), py::arg("encoding") = py::none(),
             py::arg("columns") = py::none(), py::arg("values") = "typed", py::arg("deleted") = "skip",
             py::arg("decimals") = "float", py::arg("first") = 0, py::arg("count") = -1)
        .def_property_readonly("fields", &PyReader::Fields)
        .def_property_readonly("info", &PyReader::Info)
        .def_property_readonly("warnings", &PyReader::Warnings)
        .def("rows", &PyReader::Rows, py::arg("max_rows"), py::arg("as_tuple") = false, py::arg("keys") = py::none(),
             py::arg("empty") = std::vector<size_t>{}, py::arg("threads") = 1, py::arg("chunk_records") = 65536)
        .def("columns", &PyReader::Columns, py::arg("threads") = 1, py::arg("chunk_records") = 65536);
}
