// A table that changes while dbfconv converts it: it shrinks (rows would
// end in filler bytes, or go missing between ranges), grows, or is written
// to. dbfconv reads the table as it was at the start and fails the
// conversion, and no row holds bytes that were not the table's.
//
// The conversion is held still at a known point: its output goes to a pipe
// that the test does not drain, so dbfconv blocks in a write after having
// read at most a few MiB of the table; the table is changed then, and the
// pipe drained.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#if DBFCONV_WITH_SQLITE
#include <sqlite3.h>
#endif

#include "memo_builder.h"
#include "table_builder.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kRecords = 1000000;
constexpr uint16_t kRecordLength = 1 + 30 + 8;

// ID and NAME, "row <n>" and <n> for n from 1.
void WriteTable(const fs::path &path) {
    hostkit::Table t(0x03);
    t.Field("NAME", 'C', 30).Field("ID", 'N', 8).RecordCount(kRecords).EofMarker(false);
    const std::vector<uint8_t> header = t.Bytes();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(header.data()), static_cast<std::streamsize>(header.size()));
    std::string record;
    for (uint32_t i = 1; i <= kRecords; ++i) {
        record = " " + hostkit::Pad("row " + std::to_string(i), 'C', 30) + hostkit::Pad(std::to_string(i), 'N', 8);
        out.write(record.data(), static_cast<std::streamsize>(record.size()));
    }
}

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// Starts dbfconv with the arguments, its stdout and stderr on the given
// descriptors (closed here).
pid_t Spawn(const std::vector<std::string> &args, int out, int err, int unused) {
    const pid_t child = fork();
    if (child == 0) {
        dup2(out, 1);
        dup2(err, 2);
        close(unused);
        std::vector<char *> argv;
        argv.push_back(const_cast<char *>(DBFCONV_PATH));
        for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(DBFCONV_PATH, argv.data());
        _exit(127);
    }
    close(out);
    close(err);
    return child;
}

int Status(pid_t child) {
    int raw = 0;
    waitpid(child, &raw, 0);
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// Runs dbfconv on the table; once its first output byte arrives, `change`
// is applied to the table, then the rest is read.
template <typename Change>
Outcome ConvertWhileChanging(const std::vector<std::string> &args, const fs::path &errPath, Change change) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return {};
    const pid_t child =
        Spawn(args, pipeFds[1], open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), pipeFds[0]);
    Outcome o;
    char buffer[65536];
    ssize_t got = read(pipeFds[0], buffer, 1);
    if (got == 1) {
        o.out.assign(buffer, 1);
        change();
        while ((got = read(pipeFds[0], buffer, sizeof buffer)) > 0) o.out.append(buffer, static_cast<size_t>(got));
    }
    close(pipeFds[0]);
    o.status = Status(child);
    std::ifstream in(errPath);
    std::stringstream text;
    text << in.rdbuf();
    o.err = text.str();
    return o;
}

// Runs dbfconv on a table whose .cpg names an unknown encoding, with its
// stderr a pipe filled to the brim: dbfconv opens the table, then blocks
// in its first message, the warning about the .cpg, before it converts.
// Once the table is open, `change` is applied and the pipe drained.
template <typename Change>
Outcome ConvertHeldBeforeConverting(const std::vector<std::string> &args, const fs::path &table, Change change) {
    int errFds[2];
    if (pipe(errFds) != 0) return {};
    fcntl(errFds[1], F_SETFL, O_NONBLOCK);
    const std::string filler(4096, '.');
    while (write(errFds[1], filler.data(), filler.size()) > 0) {
    }
    fcntl(errFds[1], F_SETFL, 0);
    const pid_t child = Spawn(args, open("/dev/null", O_WRONLY), errFds[1], errFds[0]);
    // The table is open once one of the child's descriptors names it.
    const fs::path fds = "/proc/" + std::to_string(child) + "/fd";
    bool open = false;
    for (int tries = 0; !open && tries < 20000; ++tries) {
        std::error_code ignored;
        for (const auto &fd : fs::directory_iterator(fds, ignored)) {
            if (fs::read_symlink(fd.path(), ignored) == table) open = true;
        }
        if (!open) usleep(500);
    }
    EXPECT_TRUE(open) << "dbfconv never opened the table";
    change();
    Outcome o;
    char buffer[65536];
    for (ssize_t got; (got = read(errFds[0], buffer, sizeof buffer)) > 0;) o.err.append(buffer, static_cast<size_t>(got));
    close(errFds[0]);
    o.status = Status(child);
    o.err.erase(0, o.err.find_first_not_of('.'));
    return o;
}

class ChangingInput : public ::testing::TestWithParam<std::string> {
protected:
    static void SetUpTestSuite() {
        dir_ = fs::temp_directory_path() / ("changing_input_test_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        WriteTable(dir_ / "pristine.dbf");
    }
    static void TearDownTestSuite() { fs::remove_all(dir_); }
    void SetUp() override {
        table_ = dir_ / "t.dbf";
        fs::copy_file(dir_ / "pristine.dbf", table_, fs::copy_options::overwrite_existing);
    }
    int64_t Offset(uint32_t record) const { return headerLength_ + static_cast<int64_t>(record) * kRecordLength; }

    static fs::path dir_;
    fs::path table_;
    const int64_t headerLength_ = 32 + 2 * 32 + 1;
};
fs::path ChangingInput::dir_;

// Every line after the header row is "row n,n", n counting up from 1 with
// none left out; their number.
uint32_t CheckRows(const std::string &csv) {
    std::istringstream lines(csv);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "NAME,ID\r");
    uint32_t n = 0;
    while (std::getline(lines, line)) {
        ++n;
        const std::string want = "row " + std::to_string(n) + "," + std::to_string(n) + "\r";
        if (line != want) {
            ADD_FAILURE() << "row " << n << " is \"" << line << "\"";
            break;
        }
    }
    return n;
}

TEST_P(ChangingInput, ATableThatShrinksFailsAndNoRowHoldsFiller) {
    // Cut inside a record, far beyond what dbfconv reads before it blocks.
    const uint32_t kept = 600000;
    const Outcome o = ConvertWhileChanging({"-j", GetParam(), table_.string()}, dir_ / "err", [&] {
        fs::resize_file(table_, static_cast<uintmax_t>(Offset(kept) + 17));
    });
    EXPECT_EQ(o.status, 1) << o.err;
    EXPECT_NE(o.err.find("t.dbf: the file changed while it was converted"), std::string::npos) << o.err;
    EXPECT_EQ(o.out.find("\xC3\xBF"), std::string::npos) << "a row of filler bytes (U+00FF) was written";
    EXPECT_LE(CheckRows(o.out), kept);
}

TEST_P(ChangingInput, ATableThatGrowsOrIsWrittenToFails) {
    struct Case {
        const char *what;
        bool grow;
    } cases[] = {{"grows", true}, {"is written in place", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fs::copy_file(dir_ / "pristine.dbf", table_, fs::copy_options::overwrite_existing);
        const Outcome o = ConvertWhileChanging({"-j", GetParam(), table_.string()}, dir_ / "err", [&] {
            std::fstream f(table_, std::ios::binary | std::ios::in | std::ios::out);
            if (c.grow) {
                f.seekp(0, std::ios::end);
                f << std::string(100 * kRecordLength, 'x');
            } else {
                f.seekp(Offset(kRecords - 1) + 1);
                f << 'X';  // the last record's first name byte
            }
        });
        EXPECT_EQ(o.status, 1) << o.err;
        EXPECT_NE(o.err.find("t.dbf: the file changed while it was converted"), std::string::npos) << o.err;
        if (c.grow) {
            EXPECT_LE(CheckRows(o.out), kRecords) << "no row from bytes added later";
        }
    }
}

TEST_P(ChangingInput, AnOutputFileIsNotReplacedByTheConversionOfAChangedTable) {
    std::ofstream(dir_ / "t.cpg") << "NO-SUCH-ENCODING";
    struct Case {
        std::string format;
        bool shrink;
    };
    std::vector<Case> cases = {{"csv", true}, {"csv", false}, {"trace", true}, {"trace", false}, {"table", true}, {"table", false}};
    // A database: the table that was there stays as it was.
    std::string oldDatabase;
#if DBFCONV_WITH_SQLITE
    cases.push_back({"sqlite", true});
    cases.push_back({"sqlite", false});
    sqlite3 *seed = nullptr;
    const fs::path seedPath = dir_ / "seed.sqlite";
    fs::remove(seedPath);
    ASSERT_EQ(sqlite3_open(seedPath.c_str(), &seed), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(seed, "CREATE TABLE t (a); INSERT INTO t VALUES (1)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(seed);
    std::ifstream seedFile(seedPath, std::ios::binary);
    std::stringstream seedBytes;
    seedBytes << seedFile.rdbuf();
    oldDatabase = seedBytes.str();
#endif
    for (const Case &c : cases) {
        SCOPED_TRACE(c.format + (c.shrink ? " shrinks" : " grows"));
        fs::copy_file(dir_ / "pristine.dbf", table_, fs::copy_options::overwrite_existing);
        const fs::path output = dir_ / "old.out";
        const std::string old = c.format == "sqlite" ? oldDatabase : "the old output\n";
        std::ofstream(output, std::ios::binary | std::ios::trunc) << old;
        const Outcome o = ConvertHeldBeforeConverting(
            {"-j", GetParam(), "-f", c.format, "-o", output.string(), table_.string()}, table_, [&] {
                if (c.shrink) {
                    fs::resize_file(table_, static_cast<uintmax_t>(Offset(kRecords / 2) + 5));
                } else {
                    std::ofstream(table_, std::ios::binary | std::ios::app) << std::string(kRecordLength, 'x');
                }
            });
        EXPECT_EQ(o.status, 1) << o.err;
        EXPECT_NE(o.err.find("t.dbf: the file changed while it was converted"), std::string::npos) << o.err;
        std::ifstream in(output, std::ios::binary);
        std::stringstream kept;
        kept << in.rdbuf();
        EXPECT_EQ(kept.str(), old);
    }
    fs::remove(dir_ / "t.cpg");
}

// A dump ends with its COMMIT only when every record is in it: psql loads
// nothing of this one (tests/dbfconv/pgsql_test.cpp loads such dumps).
TEST_P(ChangingInput, TheDumpOfATableThatChangedHasNoEnd) {
    const Outcome o = ConvertWhileChanging({"-j", GetParam(), "-f", "pgsql", table_.string()}, dir_ / "err", [&] {
        fs::resize_file(table_, static_cast<uintmax_t>(Offset(kRecords / 2) + 17));
    });
    EXPECT_EQ(o.status, 1) << o.err;
    EXPECT_NE(o.err.find("t.dbf: the file changed while it was converted"), std::string::npos) << o.err;
    EXPECT_NE(o.out.find("\nrow 1\t1\n"), std::string::npos) << o.out.substr(0, 2000);
    EXPECT_EQ(o.out.find("COMMIT;"), std::string::npos);
    EXPECT_EQ(o.out.find("\n\\.\n"), std::string::npos);
}

// The memo file is part of the table: cut short, or written over in place,
// while the table is converted, it fails the conversion as the table would,
// named in the message (no memo becomes null, no mix of old and new memos).
TEST_P(ChangingInput, AMemoFileThatChangesFailsTheTable) {
    hostkit::MemoBuilder memo(hostkit::MemoLayout::DbaseIII);
    std::vector<uint32_t> blocks;
    for (int i = 0; i < 8; ++i) blocks.push_back(memo.Add("memo " + std::to_string(i) + std::string(600, '.')));
    hostkit::Table t(0x83);
    t.Field("NAME", 'C', 30).Field("NOTES", 'M', 10).RecordCount(kRecords).EofMarker(false);
    const std::vector<uint8_t> header = t.Bytes();
    const fs::path table = dir_ / "m.dbf", memoPath = dir_ / "m.dbt";
    {
        std::ofstream out(table, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(header.data()), static_cast<std::streamsize>(header.size()));
        std::string record;
        for (uint32_t i = 1; i <= kRecords; ++i) {
            record = " " + hostkit::Pad("row " + std::to_string(i), 'C', 30) +
                     hostkit::MemoBuilder::AsciiPointer(blocks[i % blocks.size()]);
            out.write(record.data(), static_cast<std::streamsize>(record.size()));
        }
    }
    const std::vector<uint8_t> memoBytes = memo.Bytes();
    struct Case {
        const char *what;
        bool shrink;
    } cases[] = {{"cut short", true}, {"written in place", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(memoPath, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char *>(memoBytes.data()), static_cast<std::streamsize>(memoBytes.size()));
        const Outcome o = ConvertWhileChanging({"-j", GetParam(), table.string()}, dir_ / "err", [&] {
            if (c.shrink) {
                fs::resize_file(memoPath, 1024);
            } else {
                std::fstream f(memoPath, std::ios::binary | std::ios::in | std::ios::out);
                f.seekp(static_cast<std::streamoff>(blocks[3]) * 512);
                f << "MEMO";
            }
        });
        EXPECT_EQ(o.status, 1) << o.err;
        EXPECT_NE(o.err.find("m.dbf: the memo file " + memoPath.string() + " changed while"),
                  std::string::npos)
            << o.err.substr(0, 600);
    }
    fs::remove(table);
    fs::remove(memoPath);
}

INSTANTIATE_TEST_SUITE_P(Jobs, ChangingInput, ::testing::Values("1", "4"),
                         [](const ::testing::TestParamInfo<std::string> &p) { return "j" + p.param; });

}  // namespace
