#include "values.h"

#include <pybind11/numpy.h>

#include <datetime.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <utility>

namespace py = pybind11;

namespace pydbf {

namespace {

PyObject *decimalClass = nullptr;

// The text of row `row` of a column of text, decimals or bytes.
std::pair<const char *, Py_ssize_t> CellBytes(const Column &column, size_t row) {
    const uint64_t begin = row == 0 ? 0 : column.ends[row - 1];
    return {column.chars.data() + begin, static_cast<Py_ssize_t>(column.ends[row] - begin)};
}

std::chrono::year_month_day CivilDate(int64_t days) {
    return std::chrono::year_month_day{std::chrono::sys_days{std::chrono::days{days}}};
}

PyObject *DateObject(int64_t days) {
    const auto date = CivilDate(days);
    return PyDate_FromDate(static_cast<int>(date.year()), static_cast<int>(static_cast<unsigned>(date.month())),
                           static_cast<int>(static_cast<unsigned>(date.day())));
}

PyObject *DateTimeObject(int64_t milliseconds) {
    constexpr int64_t perDay = 86400000;
    int64_t days = milliseconds / perDay;
    int64_t rest = milliseconds % perDay;
    if (rest < 0) {
        rest += perDay;
        --days;
    }
    const auto date = CivilDate(days);
    const int ms = static_cast<int>(rest);
    return PyDateTime_FromDateAndTime(static_cast<int>(date.year()),
                                      static_cast<int>(static_cast<unsigned>(date.month())),
                                      static_cast<int>(static_cast<unsigned>(date.day())), ms / 3600000,
                                      ms / 60000 % 60, ms / 1000 % 60, ms % 1000 * 1000);
}

// A numpy array that owns the vector's storage: no copy of the values.
template <typename T>
py::array_t<T> OwningArray(std::vector<T> &&values) {
    auto *owned = new std::vector<T>(std::move(values));
    py::capsule free(owned, [](void *p) { delete static_cast<std::vector<T> *>(p); });
    return py::array_t<T>({static_cast<py::ssize_t>(owned->size())}, {static_cast<py::ssize_t>(sizeof(T))},
                          owned->data(), free);
}

py::array_t<bool> MaskArray(std::vector<uint8_t> &&null) {
    // uint8_t 0/1 and numpy's bool share their bytes.
    auto *owned = new std::vector<uint8_t>(std::move(null));
    py::capsule free(owned, [](void *p) { delete static_cast<std::vector<uint8_t> *>(p); });
    return py::array_t<bool>({static_cast<py::ssize_t>(owned->size())}, {static_cast<py::ssize_t>(1)},
                             reinterpret_cast<const bool *>(owned->data()), free);
}

}  // namespace

void ImportValueTypes() {
    PyDateTime_IMPORT;
    if (PyDateTimeAPI == nullptr) throw py::error_already_set();
    decimalClass = py::object(py::module_::import("decimal").attr("Decimal")).release().ptr();
}

PyObject *CellObject(const Column &column, size_t row) {
    if (column.null[row]) Py_RETURN_NONE;
    switch (column.kind) {
    case Kind::Text: {
        const auto [text, size] = CellBytes(column, row);
        if (column.ascii && size > 1) {
            // ASCII is its own UTF-8; one character is decoded to CPython's
            // shared one.
            PyObject *string = PyUnicode_New(size, 127);
            if (string != nullptr) std::memcpy(PyUnicode_1BYTE_DATA(string), text, static_cast<size_t>(size));
            return string;
        }
        return PyUnicode_DecodeUTF8(text, size, "replace");
    }
    case Kind::Bytes: {
        const auto [bytes, size] = CellBytes(column, row);
        return PyBytes_FromStringAndSize(bytes, size);
    }
    case Kind::Decimal: {
        const auto [text, size] = CellBytes(column, row);
        PyObject *string = PyUnicode_FromStringAndSize(text, size);
        if (string == nullptr) return nullptr;
        PyObject *value = PyObject_CallOneArg(decimalClass, string);
        Py_DECREF(string);
        return value;
    }
    case Kind::Integer: return PyLong_FromLongLong(column.ints[row]);
    case Kind::Float: return PyFloat_FromDouble(column.floats[row]);
    case Kind::Boolean: return PyBool_FromLong(column.ints[row] != 0);
    case Kind::Date: return DateObject(column.ints[row]);
    case Kind::DateTime: return DateTimeObject(column.ints[row]);
    }
    Py_RETURN_NONE;
}

py::tuple ColumnArrays(Column &&column) {
    const size_t rows = column.size();
    switch (column.kind) {
    case Kind::Integer:
    case Kind::Date:
    case Kind::DateTime: {
        const char *name = column.kind == Kind::Integer ? "integer" : column.kind == Kind::Date ? "date" : "datetime";
        return py::make_tuple(name, OwningArray(std::move(column.ints)), MaskArray(std::move(column.null)));
    }
    case Kind::Boolean: {
        std::vector<uint8_t> truth(rows);
        for (size_t i = 0; i < rows; ++i) truth[i] = column.ints[i] != 0;
        column.ints = {};
        return py::make_tuple("boolean", MaskArray(std::move(truth)), MaskArray(std::move(column.null)));
    }
    case Kind::Float: {
        for (size_t i = 0; i < rows; ++i)
            if (column.null[i]) column.floats[i] = std::numeric_limits<double>::quiet_NaN();
        return py::make_tuple("float", OwningArray(std::move(column.floats)), py::none());
    }
    case Kind::Text:
    case Kind::Bytes:
    case Kind::Decimal: break;
    }
    CellList cells(rows);
    cells.Append(column);
    column.Clear();
    return cells.Array();
}

CellList::CellList(size_t capacity)
    : array_(py::dtype("O"), std::vector<py::ssize_t>{static_cast<py::ssize_t>(capacity)}) {}

void CellList::Append(const Column &column) {
    if (size_ + column.size() > static_cast<size_t>(array_.size())) throw std::length_error("more rows than the range's records");
    // A new object array holds None or nothing (null) in each slot.
    auto **slots = static_cast<PyObject **>(array_.mutable_data()) + size_;
    for (size_t i = 0; i < column.size(); ++i) {
        PyObject *value = CellObject(column, i);
        if (value == nullptr) throw py::error_already_set();
        Py_XSETREF(slots[i], value);
        ++size_;
    }
}

py::tuple CellList::Array() {
    // Fewer rows than records (deleted ones): the array's first rows, the
    // slots past them None.
    auto **slots = static_cast<PyObject **>(array_.mutable_data());
    for (size_t i = size_; i < static_cast<size_t>(array_.size()); ++i) {
        if (slots[i] == nullptr) slots[i] = Py_NewRef(Py_None);
    }
    py::object rows = static_cast<size_t>(array_.size()) == size_
                          ? py::object(array_)
                          : array_[py::slice(0, static_cast<py::ssize_t>(size_), 1)];
    return py::make_tuple("object", rows, py::none());
}

}  // namespace pydbf
