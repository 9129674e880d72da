// dbfconv end to end: the built program run as a person runs it, on the
// samples and on tables built here, with its output, messages and exit
// status checked.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#if DBFCONV_WITH_SQLITE
#include <sqlite3.h>
#endif

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <utility>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "memo_builder.h"
#include "shell.h"
#include "table_builder.h"
#include "utf8_detect.h"

namespace fs = std::filesystem;

namespace {

using shell::Quote;
using shell::ReadFile;
using shell::Result;
using shell::WriteFile;

// Puts the end after each line, the last one too, because converted output ends with a terminator.
// Lines({"A", "1"}, "\r\n") is "A\r\n1\r\n", and an empty list is the empty string. CSV
// expectations pass "\r\n"; TSV, JSON Lines and the aligned table use the default "\n".
std::string Lines(const std::vector<std::string> &lines, const char *end = "\n") {
    std::string text;
    for (const std::string &line : lines) text += line + end;
    return text;
}

// The fixture gives a test a folder of its own, dir_, and all its helpers work inside it: Table
// and Path name files there, Run leaves the program's output in two dot files there and reads them
// back. A second Run in the same test overwrites those files, but an earlier Result keeps its own
// copies. Tests that list dir_ itself must therefore expect .stdout and .stderr among the names.
class Dbfconv : public ::testing::Test {
protected:
    // The folder's name carries the process id, the suite and the test, so test processes running
    // side by side do not share one. The id also keeps repeated runs of one test apart while an
    // earlier run's folder still exists.
    void SetUp() override {
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        // The names of parameterized tests hold slashes, such as Formats/TypedValues and
        // EachFormatWritesTheDecodedValues/csv. Left in, a slash would make nested folders, and
        // TearDown, which removes dir_, would take away the innermost and leave its parents
        // behind. With underscores the folder is a single level under the temporary folder.
        for (char &c : name) {
            if (c == '/') c = '_';
        }
        dir_ = fs::temp_directory_path() / ("dbfconv_test_" + std::to_string(::getpid()) + "_" + name);
        // A failed test keeps its folder, and a later process can get the same id. Starting from
        // an empty folder matters to the tests that compare a whole directory listing or that
        // expect no file to be replaced.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        // After a failure the folder stays, with the tables built, the outputs and the last
        // .stdout and .stderr, so that the run can be repeated by hand.
        if (!HasFailure()) fs::remove_all(dir_);
    }

    // Runs dbfconv with the arguments; stdout and stderr kept apart. The
    // shell runs `before` first (a umask, a limit). `input` is dbfconv's
    // standard input: a command piped to it ("cat t.dbf") or a redirection
    // ("<t.dbf"); else it is empty.
    Result Run(const std::vector<std::string> &args, const std::string &before = "", const std::string &input = "") {
        // With no input given, standard input is /dev/null: a conversion that reads it gets the
        // end at once instead of waiting on the terminal of whoever runs the tests. It also means
        // that `in` is never empty, which the look at in[0] below relies on.
        const std::string in = input.empty() ? "</dev/null" : input;
        // The first character decides where the words go. "cat t.dbf" comes before the program
        // with a pipe between them; "<t.dbf" comes after its arguments. The difference matters to
        // the program: with a redirection its standard input is the file itself, with a pipe it
        // cannot seek or learn the size.
        const bool redirection = in[0] == '<';
        // With before "umask 027; " and input "cat t.dbf" the line is: umask 027; cat t.dbf |
        // dbfconv ... >.stdout 2>.stderr. `before` is pasted as it stands, so a shell statement
        // must bring its own "; ", while a prefix that runs the program, such as "runuser -u
        // nobody -- ", must not.
        const std::string command =
            before + (redirection ? "" : in + " | ") + Command(args) + (redirection ? " " + in : "");
        // The shell reports the status of a pipeline's last command, which is dbfconv, so a
        // failing cat does not show here.
        const int raw = std::system(command.c_str());
        Result r;
        // WIFEXITED is about the shell that system() started. A program killed by a signal usually
        // shows as 128 plus the signal's number, since the shell reports it so; -1 stands for a
        // shell that did not exit by itself. Tests of killed runs therefore check for "not 0" and
        // not for one number.
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out = ReadFile(dir_ / ".stdout");
        r.err = ReadFile(dir_ / ".stderr");
        return r;
    }
    // The shell's words for dbfconv with the arguments, its stdout and
    // stderr to the files Run reads.
    std::string Command(const std::vector<std::string> &args) const {
        // Each word is quoted by itself, so blanks, quotes and bytes outside ASCII in a path or
        // argument reach the program unchanged. The redirections are the shell's own: with a
        // prefix such as runuser the output files are still opened by the user running the tests.
        std::string command = Quote(DBFCONV_PATH);
        for (const std::string &arg : args) command += " " + Quote(arg);
        return command + " >" + Quote((dir_ / ".stdout").string()) + " 2>" + Quote((dir_ / ".stderr").string());
    }
    // Writes the bytes under the test's folder and returns the path as text, ready to be an
    // argument. The same name again overwrites the table, which loops over cases use. A name with
    // a folder in it, such as "od/t.csv", is used after the test has made that folder.
    std::string Table(const std::string &name, const std::vector<uint8_t> &bytes) {
        const fs::path path = dir_ / name;
        WriteFile(path, std::string(bytes.begin(), bytes.end()));
        return path.string();
    }
    // A built table goes through its bytes, so tests can equally take Bytes(), alter single bytes
    // and write the result with the overload above.
    std::string Table(const std::string &name, const hostkit::Table &table) { return Table(name, table.Bytes()); }
    // Names a file in the test's folder without making or checking it; tests use it for outputs to
    // come and for files that must be missing.
    std::string Path(const std::string &name) const { return (dir_ / name).string(); }
public:
    // QueryOf and RunOf are the public way in for the free functions ColumnsIn and RunFormat,
    // which get the fixture by reference and cannot call its protected Query and Run.
    std::string QueryOf(const std::string &db, const std::string &sql) { return Query(db, sql); }
    Result RunOf(const std::vector<std::string> &args) { return Run(args); }

protected:
    // The sqlite3 program's answer to a query of the database.
    std::string Query(const std::string &db, const std::string &sql) {
        // sqlite3 separates columns with '|' and ends each row with a line feed, so expectations
        // look like "5\n4\n". Its error messages go to the same file, and so turn up in the text a
        // failing comparison prints. SQLITE3_PATH may be empty where the program is not installed;
        // callers check that first.
        const std::string command = Quote(SQLITE3_PATH) + " " + Quote(db) + " " + Quote(sql) + " >" +
                                    Quote(Path(".query")) + " 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0);
        return ReadFile(Path(".query"));
    }

    // Made by SetUp and removed by TearDown unless the test failed.
    fs::path dir_;
};

// Starts the command and returns at once, for tests that must act while the program runs: send it
// a signal, or write into a fifo it reads. The id returned is the shell's. A command that begins
// with "exec " makes the program take the shell's place, and then a signal sent to that id reaches
// dbfconv itself.
pid_t Start(const std::string &command) {
    const pid_t child = fork();
    if (child == 0) {
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char *>(nullptr));
        // Reached only if execl failed. _exit leaves the child without running the test process's
        // exit handlers or writing its copied stdio buffers a second time; 127 is what a shell
        // gives for a command it cannot find.
        _exit(127);
    }
    return child;
}

// Asks for one child by its id, so the usage returned covers that process and the descendants it
// waited for, and no earlier run of the same test program. It returns -1 both when the wait fails
// and when the child was ended by a signal.
int Wait(pid_t child, struct rusage *usage) {
    int raw = 0;
    if (wait4(child, &raw, 0, usage) != child) return -1;
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

std::string Sample(const std::string &name) { return std::string(SAMPLES_DIR) + "/" + name; }
std::string Golden(const std::string &name) { return ReadFile(fs::path(GOLDEN_DIR) / name); }

// Deleted records at the start, in a run in the middle and at the end;
// values that need quoting; an empty value of each kind. In a translated
// layout it is read through a view.
hostkit::Table Mixed(uint8_t version = 0x03, hostkit::TableLayout layout = hostkit::TableLayout::Plain) {
    // Several tests have this pattern written into their expectations. NAME is blank at 5, 10, 15
    // and 20 and is a,"b" at 7, 14 and 21; WHEN is blank at multiples of 4. The live IDs are 2-8,
    // 12-15 and 17-22, 17 rows in all. A change here must be carried into the tests of limits,
    // deleted records and standard input.
    hostkit::Table t(version);
    t.Layout(layout);
    t.Field("ID", 'N', 4).Field("NAME", 'C', 12).Field("WHEN", 'D', 8).Field("OK", 'L', 1);
    for (int i = 1; i <= 23; ++i) {
        const std::string name = i % 5 == 0 ? "" : (i % 7 == 0 ? "a,\"b\"" : "row " + std::to_string(i));
        // i % 9 + 1 stays between 1 and 9, so the date keeps its eight digits. Record 2 gets
        // 20240103, T or n follows odd and even numbers, and so the first live row is 2, "row 2",
        // 2024-01-03, false.
        t.Row({std::to_string(i), name, i % 4 == 0 ? "" : "2024010" + std::to_string(i % 9 + 1),
               i % 2 ? "T" : "n"});
        // One deleted record at the start, three in a row, one alone and one at the end. Split
        // into ranges of one to seven records, this gives ranges that begin with a deleted record,
        // end with one or hold nothing else.
        if (i == 1 || i == 9 || i == 10 || i == 11 || i == 16 || i == 23) t.Deleted();
    }
    return t;
}

// ---- Formats ------------------------------------------------------------

TEST_F(Dbfconv, EachFormatOfTheSampleTable) {
    struct Case {
        const char *format;
        const char *golden;
    } cases[] = {
        {"csv", "people.csv"},   {"tsv", "people.tsv"},     {"jsonl", "people.jsonl"},
        {"table", "people.txt"}, {"trace", "people.trace"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.format);
        // The golden files of the other formats hold the filter's own values, so those runs ask
        // for --values filter; the default is typed values. The trace records the filter's calls
        // and is run without the option.
        const std::vector<std::string> values =
            std::string(c.format) == "trace" ? std::vector<std::string>{} : std::vector<std::string>{"--values", "filter"};
        std::vector<std::string> args = {"-f", c.format, Sample("people.dbf")};
        args.insert(args.end(), values.begin(), values.end());
        const Result r = Run(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, Golden(c.golden));
    }
    // csv is the default, and -o writes the same bytes to a file.
    const Result r = Run({Sample("people.dbf"), "--values", "filter", "-o", Path("people.csv")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(ReadFile(Path("people.csv")), Golden("people.csv"));
}

// A value as each format writes it, byte by byte: the model the block
// sinks' scans and in-place writing must agree with. 0xE9 is Windows-1252's
// e acute.
std::string Cell(const std::string &format, const std::string &value) {
    // The accented letter is turned into its two UTF-8 bytes before anything is quoted or escaped.
    // Both bytes are above 0x7F, so none of the tests for special bytes below can match a part of
    // the letter.
    std::string utf8;
    for (const char c : value) utf8 += c == '\xe9' ? std::string("\xc3\xa9") : std::string(1, c);
    std::string out;
    if (format == "csv") {
        // CSV quotes a value only for a quote, a comma, a carriage return or a line feed. A tab, a
        // backslash and the byte 0x01 stand in it as they are. A value a"b becomes "a""b" within
        // its outer quotes: the inner quote is doubled, nothing else changes.
        if (utf8.find_first_of("\",\r\n") == std::string::npos) return utf8;
        for (const char c : utf8) out += c == '"' ? std::string("\"\"") : std::string(1, c);
        return "\"" + out + "\"";
    }
    for (const char c : utf8) {
        const auto b = static_cast<unsigned char>(c);
        // TSV and JSON Lines share these four escapes, so a tab or line break inside a value
        // cannot be taken for a separator. The quote is escaped only in JSON, where it would end
        // the string.
        const char *escape = c == '\t' ? "\\t" : c == '\n' ? "\\n" : c == '\r' ? "\\r" : c == '\\' ? "\\\\" : nullptr;
        if (format == "jsonl" && c == '"') escape = "\\\"";
        char hex[8];
        if (format == "jsonl" && b < 0x20 && escape == nullptr) {
            std::snprintf(hex, sizeof hex, "\\u%04X", b);
            escape = hex;
        }
        out += escape != nullptr ? std::string(escape) : std::string(1, c);
    }
    return format == "jsonl" ? "\"" + out + "\"" : out;
}

// The expected text is made value by value with Cell and then compared with three ways through the
// program: the default typed values, the filter's values, and ranges of seven records converted by
// four jobs. All three must give the same bytes, so a difference in one points at that path.
TEST_F(Dbfconv, EveryFormatWritesAValueRightWhereverItsSpecialBytesStand) {
    // Lengths around a machine word and two; each byte a format quotes or
    // escapes, and a Windows-1252 letter, at every place; rows enough that
    // the output crosses several of its blocks.
    hostkit::Table t(0x03);
    t.LanguageDriver(0x57).Field("A", 'C', 20).Field("B", 'C', 3);
    std::vector<std::pair<std::string, std::string>> rows;
    // The lengths add up to 93 places; with eight special bytes and 40 copies that makes 29760
    // rows. The fill letter changes with the copy, so text taken from a neighbouring copy shows as
    // a difference.
    for (int copy = 0; copy < 40; ++copy) {
        for (const size_t length : {1, 7, 8, 9, 15, 16, 17, 20}) {
            for (const char special : {'"', ',', '\r', '\n', '\t', '\\', '\x01', '\xe9'}) {
                for (size_t at = 0; at < length; ++at) {
                    std::string value(length, static_cast<char>('a' + copy % 26));
                    value[at] = special;
                    // Every other copy has a blank second field. It ends the CSV or TSV line right
                    // after the separator and is null in JSON, where "z" would be a string.
                    rows.emplace_back(value, copy % 2 ? "z" : "");
                    t.Row({value, rows.back().second});
                }
            }
        }
    }
    const std::string table = Table("special.dbf", t);
    for (const std::string format : {"csv", "tsv", "jsonl"}) {
        std::string expected = format == "jsonl" ? "" : format == "csv" ? "A,B\r\n" : "A\tB\n";
        for (const auto &[a, b] : rows) {
            if (format == "jsonl") {
                expected += "{\"A\":" + Cell(format, a) + ",\"B\":" + (b.empty() ? "null" : Cell(format, b)) + "}\n";
            } else {
                expected += Cell(format, a) + (format == "csv" ? "," : "\t") + Cell(format, b) +
                            (format == "csv" ? "\r\n" : "\n");
            }
        }
        // 2u << 18 is 524288 bytes. The check guards the test itself: with fewer rows the output
        // might not cross a block's end, and the comparison would pass without trying that case.
        ASSERT_GT(expected.size(), 2u << 18);  // two blocks and more
        for (const std::vector<std::string> &options :
             {std::vector<std::string>{}, {"--values", "filter"}, {"-j", "4", "--range-records", "7"}}) {
            std::vector<std::string> args = {"-q", "-f", format, table};
            args.insert(args.end(), options.begin(), options.end());
            const Result r = Run(args);
            SCOPED_TRACE(format + (options.empty() ? "" : " " + options[0]));
            EXPECT_EQ(r.status, 0) << r.err;
            // Compared as a truth value because EXPECT_EQ would print both texts, each over half a
            // megabyte. The message gives the offset of the first byte that differs; where one
            // text is the beginning of the other, that is the length of the shorter.
            EXPECT_TRUE(r.out == expected) << "the first difference at byte "
                                           << std::mismatch(r.out.begin(), r.out.end(), expected.begin(),
                                                            expected.end()).first - r.out.begin();
        }
    }
}

// Each row carries one kind of trouble through three formats. The field of type X keeps its
// padding in the filter's values, so "ab" in four bytes is written "ab  " and an empty one is four
// blanks, while the character field loses its trailing blanks.
TEST_F(Dbfconv, CsvQuotesByTheRfcAndJsonEscapes) {
    hostkit::Table t(0x03);
    t.Field("TEXT", 'C', 12).Field("N", 'N', 6, 1).Field("RAW", 'X', 4);
    t.Row({"plain", " 12.5", "ab"});
    t.Row({"a,b", "-0.5", "\t\"\\"});
    t.Row({"say \"hi\"", "007", ""});
    t.Row({"line\r\nnext", "", "    "});
    const std::string table = Table("quoting.dbf", t);
    // The filter's values (typed ones have a test of their own).
    EXPECT_EQ(Run({"--values", "filter", table}).out, Lines({"TEXT,N,RAW", "plain,12.5,ab  ", "\"a,b\",-0.5,\"\t\"\"\\ \"",
                                       "\"say \"\"hi\"\"\",007,    ", "\"line\r\nnext\",,    "},
                                      "\r\n"));
    EXPECT_EQ(Run({"-f", "tsv", "--values", "filter", table}).out,
              Lines({"TEXT\tN\tRAW", "plain\t12.5\tab  ", "a,b\t-0.5\t\\t\"\\\\ ", "say \"hi\"\t007\t    ",
                     "line\\r\\nnext\t\t    "}));
    // Numbers that are JSON numbers stay numbers; "007" is not one.
    EXPECT_EQ(Run({"-f", "jsonl", "--values", "filter", table}).out,
              Lines({R"({"TEXT":"plain","N":12.5,"RAW":"ab  "})", R"({"TEXT":"a,b","N":-0.5,"RAW":"\t\"\\ "})",
                     R"({"TEXT":"say \"hi\"","N":"007","RAW":"    "})", R"({"TEXT":"line\r\nnext","N":null,"RAW":"    "})"}));
}

// What Python reads back from a file: csv's rows of a CSV file (blank lines
// skipped, as csv.reader does), or how many lines str.splitlines finds, which
// splits at Unicode's line breaks as well.
std::string PythonReads(const std::string &how, const std::string &path) {
    // newline='' hands the file to Python unchanged, so a carriage return inside a value is not
    // turned into a line feed. The encoding utf-8-sig drops one byte order mark at the start; a
    // second one would stay and show up in the first cell.
    const std::string script = how == "csv"
                                   ? "import csv,sys; print(repr([r for r in csv.reader(open(sys.argv[1], newline='', "
                                     "encoding='utf-8-sig')) if r]))"
                                   : "import sys; print(len(open(sys.argv[1], encoding='utf-8', newline='').read()."
                                     "splitlines()))";
    const std::string command = "/usr/bin/python3 -c " + Quote(script) + " " + Quote(path) + " >" +
                                Quote(path + ".read") + " 2>&1";
    // The answer is written next to the file as path + ".read". On failure that text holds
    // Python's traceback, because its error output goes there too.
    EXPECT_EQ(std::system(command.c_str()), 0) << ReadFile(path + ".read");
    return ReadFile(path + ".read");
}

// With one column, an empty value would leave an empty line, and CSV readers drop such lines, so
// rows would go missing on the way back. Written as "" the line is kept. The cases cover both
// column types, ranges of one record and the two-column table, where the comma already makes the
// line non-empty.
TEST_F(Dbfconv, CsvOfOneColumnReadsBackRowForRow) {
    hostkit::Table t;
    t.Field("NAME", 'C', 6).Field("N", 'N', 4);
    t.Row({"a", "1"}).Row({"", ""}).Row({"b", "2"}).Row({"", ""});
    const std::string table = Table("one.dbf", t);
    struct Case {
        std::vector<std::string> args;
        std::string csv;
    } cases[] = {
        {{"--columns", "NAME"}, Lines({"NAME", "a", "\"\"", "b", "\"\""}, "\r\n")},
        {{"--columns", "N"}, Lines({"N", "1", "\"\"", "2", "\"\""}, "\r\n")},
        {{"--columns", "N", "-j", "4", "--range-records", "1"}, Lines({"N", "1", "\"\"", "2", "\"\""}, "\r\n")},
        // Two columns: the separator stands on the line.
        {{}, Lines({"NAME,N", "a,1", ",", "b,2", ","}, "\r\n")},
        // The filter's values are written as they always were.
        {{"--values", "filter", "--columns", "N"}, Lines({"N", "1", "", "2", ""}, "\r\n")},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args = c.args;
        args.push_back(table);
        SCOPED_TRACE(::testing::PrintToString(args));
        const Result r = Run(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.csv);
    }
    // A table of one field, through the block path.
    hostkit::Table single;
    // The stored "***" is not a number, and --invalid null makes it empty, so the last row needs
    // the quotes for the same reason as the blank second one. Python then finds four rows after
    // the header, two of them with one empty cell.
    single.Field("N", 'N', 4).Row({"1"}).Row({""}).Row({"2"}).Row({"***"});
    const Result r = Run({"--invalid", "null", Table("single.dbf", single), "-o", Path("single.csv")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile(Path("single.csv")), Lines({"N", "1", "\"\"", "2", "\"\""}, "\r\n"));
    EXPECT_EQ(PythonReads("csv", Path("single.csv")), "[['N'], ['1'], [''], ['2'], ['']]\n");
}

// The mark is three bytes, and "NAME\r\n" six, hence the nine bytes compared first. Converting in
// ranges of two records must not repeat the mark at a range's start, choosing columns must not
// lose it, and without the mark the rest equals a plain run.
TEST_F(Dbfconv, BomBeginsCsvAndTsvOnceForSpreadsheets) {
    hostkit::Table t;
    t.Field("NAME", 'C', 6);
    for (int k = 0; k < 7; ++k) t.Row({"r" + std::to_string(k)});
    const std::string table = Table("bom.dbf", t);
    const std::string bom = "\xEF\xBB\xBF";
    const Result csv = Run({"--bom", table});
    ASSERT_EQ(csv.status, 0) << csv.err;
    EXPECT_EQ(csv.out.substr(0, 9), bom + "NAME\r\n");
    EXPECT_EQ(Run({"--bom", "-j", "4", "--range-records", "2", table}).out, csv.out);
    EXPECT_EQ(Run({"--bom", "--columns", "name", table}).out, csv.out);
    EXPECT_EQ(csv.out.substr(3), Run({table}).out);
    EXPECT_EQ(Run({"-f", "tsv", "--bom", table}).out, bom + Run({"-f", "tsv", table}).out);
    // An empty table: the mark and the header.
    hostkit::Table none;
    none.Field("NAME", 'C', 6);
    EXPECT_EQ(Run({"--bom", Table("none.dbf", none)}).out, bom + "NAME\r\n");
    WriteFile(Path("bom.csv"), csv.out);
    // Eleven characters are enough to show that the first cell is exactly NAME. Python removes one
    // mark when it opens the file, so a mark written twice would appear here in front of the name.
    EXPECT_EQ(PythonReads("csv", Path("bom.csv")).substr(0, 11), "[['NAME'], ");
}

// "******" and "NotAYear" are the values that do not decode. As text they are copied into the
// output; with --invalid null the cell is empty. The row of blanks is empty either way and is not
// counted, so the warnings say 1 value for each of the two fields.
TEST_F(Dbfconv, InvalidNullLeavesNumericAndDateColumnsWithoutText) {
    hostkit::Table t;
    t.Field("N", 'N', 6, 1).Field("D", 'D', 8).Field("S", 'C', 4);
    t.Row({"12.5", "20240105", "a"}).Row({"******", "NotAYear", "b"}).Row({"", "", ""}).Row({"-3", "19991231", "c"});
    const std::string table = Table("invalid.dbf", t);
    struct Case {
        std::vector<std::string> args;
        std::string out;
        const char *written;
    } cases[] = {
        {{}, Lines({"N,D,S", "12.5,2024-01-05,a", "******,NotAYear,b", ",,", "-3,1999-12-31,c"}, "\r\n"),
         "written as the stored text"},
        {{"--invalid", "text"}, Lines({"N,D,S", "12.5,2024-01-05,a", "******,NotAYear,b", ",,", "-3,1999-12-31,c"}, "\r\n"),
         "written as the stored text"},
        {{"--invalid", "null"}, Lines({"N,D,S", "12.5,2024-01-05,a", ",,b", ",,", "-3,1999-12-31,c"}, "\r\n"),
         "written as empty (--invalid null)"},
        {{"--invalid", "null", "--columns", "S,N"}, Lines({"S,N", "a,12.5", "b,", ",", "c,-3"}, "\r\n"),
         "written as empty (--invalid null)"},
        {{"--invalid", "null", "-j", "3", "--range-records", "1"},
         Lines({"N,D,S", "12.5,2024-01-05,a", ",,b", ",,", "-3,1999-12-31,c"}, "\r\n"), "written as empty (--invalid null)"},
        {{"--invalid", "null", "-f", "tsv"}, Lines({"N\tD\tS", "12.5\t2024-01-05\ta", "\t\tb", "\t\t", "-3\t1999-12-31\tc"}),
         "written as empty (--invalid null)"},
        {{"--invalid", "null", "-f", "table"},
         Lines({"N     D           S", "----  ----------  -", "12.5  2024-01-05  a", "                  b", "",
                "  -3  1999-12-31  c"}),
         "written as empty (--invalid null)"},
    };
    // Both warnings are expected in all cases, also where --columns leaves the date field D out of
    // the output: the count is about the table's values and not about the columns written.
    for (const Case &c : cases) {
        std::vector<std::string> args = c.args;
        args.push_back(table);
        SCOPED_TRACE(::testing::PrintToString(args));
        const Result r = Run(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
        EXPECT_NE(r.err.find("1 value of the number field N is not a number; " + std::string(c.written)),
                  std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find("1 value of the date field D is not a date; " + std::string(c.written)), std::string::npos)
            << r.err;
    }
    // Where --invalid and --bom do not apply.
    const std::pair<std::vector<std::string>, const char *> usage[] = {
        {{"--invalid", "null", "-f", "jsonl", table}, "--invalid applies to -f csv, tsv and table"},
        {{"--invalid", "null", "--values", "filter", table}, "--invalid applies to typed values"},
        {{"--invalid", "empty", table}, "--invalid"},
        {{"--bom", "-f", "jsonl", table}, "--bom applies to -f csv and -f tsv"},
    };
    for (const auto &[args, message] : usage) {
        SCOPED_TRACE(::testing::PrintToString(args));
        const Result r = Run(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    // pandas reads the number column as numbers.
    if (std::system("/usr/bin/python3 -c 'import pandas' >/dev/null 2>&1") == 0) {
        ASSERT_EQ(Run({"--invalid", "null", table, "-o", Path("invalid.csv")}).status, 0);
        const std::string command = "/usr/bin/python3 -c \"import pandas,sys; print(pandas.read_csv(sys.argv[1])"
                                    "['N'].dtype)\" " + Quote(Path("invalid.csv")) + " >" + Quote(Path("dtype")) + " 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0);
        EXPECT_EQ(ReadFile(Path("dtype")), "float64\n");
    }
}

// Python's splitlines and some other readers end a line at these characters, although JSON allows
// them inside a string. Escaped, a record stays on one line for such readers as well.
TEST_F(Dbfconv, JsonlEscapesUnicodesLineBreaksSoEveryLineIsARecord) {
    // U+0085, U+2028 and U+2029 in UTF-8 text, in every place a word holds,
    // and beside them what looks like them but is not.
    hostkit::Table u;
    u.Field("TEXT", 'C', 40);
    const std::string breaks[] = {"\xC2\x85", "\xE2\x80\xA8", "\xE2\x80\xA9"};
    const char *escaped[] = {"\\u0085", "\\u2028", "\\u2029"};
    std::vector<std::string> expected;
    // Zero to nine letters before the break move it over every place in an eight-byte word. The
    // characters after it share lead bytes with the three breaks: U+00A0 begins with C2, U+2026
    // with E2 80, and the euro sign with E2. A scan that looked at the lead bytes alone would
    // escape these too.
    for (size_t at = 0; at < 10; ++at) {
        for (size_t b = 0; b < 3; ++b) {
            u.Row({std::string(at, 'x') + breaks[b] + "\xC2\xA0\xE2\x80\xA6" + "\xE2\x82\xAC"});
            expected.push_back(R"({"TEXT":")" + std::string(at, 'x') + escaped[b] + "\xC2\xA0\xE2\x80\xA6\xE2\x82\xAC\"}");
        }
    }
    const std::string utf8 = Table("utf8.dbf", u);
    // ISO-8859-1's byte 0x85 is U+0085.
    hostkit::Table l;
    l.Field("CITY", 'C', 12).Field("N", 'N', 3);
    // The single 0x85 after M is not valid UTF-8, so the table is read as ISO-8859-1. The second
    // row then holds three characters, not one break and a stray byte: C2 is an A with circumflex,
    // 85 is the break to escape, E2 is an a with circumflex.
    l.Row({"M\x85nchen", "1"}).Row({"\xC2\x85\xE2", "2"}).Row({"plain", "3"});
    const std::string latin1 = Table("latin1.dbf", l);
    const std::string latinLines = Lines({R"({"CITY":"M\u0085nchen","N":1})", "{\"CITY\":\"\xC3\x82\\u0085\xC3\xA2\",\"N\":2}",
                                          R"({"CITY":"plain","N":3})"});
    for (const std::vector<std::string> &extra : std::vector<std::vector<std::string>>{
             {}, {"-j", "4", "--range-records", "2"}}) {
        SCOPED_TRACE(::testing::PrintToString(extra));
        // The table stands before -o and the job options are added at the end, so the same words
        // serve both the plain run and the one in ranges.
        std::vector<std::string> args = {"-f", "jsonl", "--encoding", "UTF-8", utf8, "-o", Path("u.jsonl")};
        args.insert(args.end(), extra.begin(), extra.end());
        ASSERT_EQ(Run(args).status, 0);
        EXPECT_EQ(ReadFile(Path("u.jsonl")), Lines(expected));
        // Ten positions times three breaks are 30 records. Any break left raw would make
        // splitlines count more lines than that.
        EXPECT_EQ(PythonReads("lines", Path("u.jsonl")), "30\n");
        args = {"-f", "jsonl", latin1};
        args.insert(args.end(), extra.begin(), extra.end());
        EXPECT_EQ(Run(args).out, latinLines);
        // With columns chosen, the values take another way through the program, even though the
        // choice names all fields in their order; the escaping must hold there as well.
        args.insert(args.end(), {"--columns", "CITY,N"});
        EXPECT_EQ(Run(args).out, latinLines);
    }
    // The filter's values are written as they always were.
    EXPECT_EQ(Run({"-f", "jsonl", "--values", "filter", latin1}).out.substr(0, 18), "{\"CITY\":\"M\xC2\x85nchen\"");
}

// ---- Typed values -------------------------------------------------------------

// A field's stored bytes and what each format makes of them: the text of a
// CSV, TSV or table cell, the JSON value, SQLite's quote() of the column.
struct TypedCase {
    // The table keeps one field per type letter, so this decides which of the five test tables a
    // case goes into.
    char type;
    std::string_view stored;  // the field's exact bytes
    // Also what a value that does not decode is left as: "20230229" is no date of the calendar, so
    // CSV shows the stored digits while JSON and SQLite get null.
    const char *text;
    const char *json;
    // quote() makes the storage class visible: text comes in single quotes, numbers bare, and a
    // missing value as NULL, which a plain SELECT would print the same as empty text.
    const char *sql;
};

using namespace std::string_view_literals;

// All cases of one type must have the same stored length, since TypedTables sizes the field by the
// first. Their order is the order of the records, and results are compared by position. The
// queries in the test count on the contents too: four valid dates from 1899-12-30 to 2024-01-05,
// two true and two false logicals.
constexpr TypedCase kTypedCases[] = {
    // Zero bytes at the end of a character field are padding, as blanks are.
    {'C', "Fiji    "sv, "Fiji", R"("Fiji")", "'Fiji'"},
    {'C', "Fiji\0\0\0\0"sv, "Fiji", R"("Fiji")", "'Fiji'"},
    {'C', "Fiji\0 \0 "sv, "Fiji", R"("Fiji")", "'Fiji'"},
    {'C', "a b \0   "sv, "a b", R"("a b")", "'a b'"},
    {'C', "\0\0\0\0\0\0\0\0"sv, "", "null", "NULL"},
    {'C', " \0 \0 \0 \0"sv, "", "null", "NULL"},
    {'C', "        "sv, "", "null", "NULL"},
    {'D', "20240105", "2024-01-05", R"("2024-01-05")", "'2024-01-05'"},
    {'D', "18991230", "1899-12-30", R"("1899-12-30")", "'1899-12-30'"},
    {'D', "19011231", "1901-12-31", R"("1901-12-31")", "'1901-12-31'"},
    {'D', "19150615", "1915-06-15", R"("1915-06-15")", "'1915-06-15'"},
    {'D', "        ", "", "null", "NULL"},
    {'D', "00000000", "", "null", "NULL"},
    {'D', "20230229", "20230229", "null", "NULL"},
    {'D', " 2024AB ", "2024AB", "null", "NULL"},
    {'L', "T", "true", "true", "1"},
    {'L', "y", "true", "true", "1"},
    {'L', "F", "false", "false", "0"},
    {'L', "n", "false", "false", "0"},
    {'L', " ", "", "null", "NULL"},
    {'L', "?", "", "null", "NULL"},
    {'N', "      .5", ".5", "0.5", "0.5"},
    {'N', "     -.5", "-.5", "-0.5", "-0.5"},
    {'N', "      +3", "+3", "3", "3"},
    {'N', "      1.", "1.", "1", "1"},
    {'N', "   12.50", "12.50", "12.50", "12.5"},
    {'N', "42      ", "42", "42", "42"},
    {'N', "     007", "007", "7", "7"},
    {'N', "        ", "", "null", "NULL"},
    {'N', "********", "********", "null", "NULL"},
    {'F', "  1.5e+3", "1.5e+3", "1.5e+3", "1500"},
    {'F', "   1e999", "1e999", "1e999", "NULL"},  // beyond a real's range
};

// One table of a field V for each type letter: its rows are the type's cases.
struct TypedTable {
    char type;
    // Pointers into kTypedCases, which lasts as long as the program; the entry at a position
    // describes the record at the same position.
    std::vector<const TypedCase *> cases;
    hostkit::Table table;
};

// Rows are written with RawRow, so the field holds exactly the bytes of the case, zero bytes and
// leading blanks included, without the padding that Row would apply.
std::vector<TypedTable> TypedTables() {
    std::vector<TypedTable> tables;
    for (const char type : {'C', 'D', 'L', 'N', 'F'}) {
        TypedTable t{type, {}, hostkit::Table(0x03)};
        for (const TypedCase &c : kTypedCases) {
            if (c.type != type) continue;
            // The field is added once, when the type's first case is met, with that case's length
            // as its width: 8 for the dates, 1 for the logicals.
            if (t.cases.empty()) t.table.Field("V", type, static_cast<uint8_t>(c.stored.size()));
            t.cases.push_back(&c);
            t.table.RawRow(std::string(c.stored));
        }
        tables.push_back(std::move(t));
    }
    return tables;
}

// Blanks off both ends.
std::string Trimmed(const std::string &text) {
    // Only blanks are taken off. Tabs and line breaks stay, so a value wrongly surrounded by them
    // still fails its comparison.
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Empty lines count, since an empty value may be a line of its own: "a\n\nb\n" gives a, an empty
// string and b. The terminator at the very end adds no further piece, while a last line without a
// terminator is still returned.
std::vector<std::string> SplitLines(const std::string &text, const std::string &end) {
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        const size_t next = text.find(end, at);
        lines.push_back(text.substr(at, next - at));
        // When no terminator is left, next is npos; the substring above then ran to the end of the
        // text, and moving `at` to the size ends the loop.
        at = next == std::string::npos ? text.size() : next + end.size();
    }
    return lines;
}

class TypedValues : public Dbfconv, public ::testing::WithParamInterface<std::string> {};

// Five tables, one per type letter, are converted to the format under test. The lines of the
// output or the rows of the database are brought into `got`, one entry per record, and then
// compared with the case's text, JSON or SQL column.
TEST_P(TypedValues, EachFormatWritesTheDecodedValues) {
    const std::string format = GetParam();
    for (const TypedTable &t : TypedTables()) {
        const std::string table = Table(std::string("typed_") + t.type + ".dbf", t.table);
        SCOPED_TRACE(std::string(format) + " " + t.type);
        // Warned of: a value with text that became null, in SQLite; one that
        // is no JSON value, elsewhere.
        size_t invalid = 0;
        // What counts as lost depends on the format. "1e999" is a valid JSON number but beyond
        // SQLite's reals, so type F has one such value for sqlite and none elsewhere. A "?" in a
        // logical field has empty text and is not counted, as it stands for an unknown value.
        for (const TypedCase *c : t.cases) {
            const std::string lost = format == "sqlite" ? c->sql : c->json;
            invalid += (lost == "null" || lost == "NULL") && *c->text != 0 ? 1 : 0;
        }
        std::vector<std::string> got;
        Result r;
        if (format == "sqlite") {
            if (std::string(SQLITE3_PATH).empty()) GTEST_SKIP() << "the sqlite3 program is not installed";
            const std::string db = Path(std::string("typed_") + t.type + ".sqlite");
            r = Run({"-f", "sqlite", "-o", db, table});
            // The order by rowid is what ties the answers to the cases; rows are inserted in
            // record order.
            got = SplitLines(Query(db, std::string("SELECT quote(V) FROM typed_") + t.type + " ORDER BY rowid"), "\n");
            const std::string from = std::string(" FROM typed_") + t.type;
            const std::string declared = Query(db, "SELECT type FROM pragma_table_info('typed_" + std::string(1, t.type) + "')");
            if (t.type == 'D') {
                EXPECT_EQ(declared, "DATE\n");
                // typeof separates the stored texts from the nulls, so the count of 4 leaves out
                // the blank, the zero date and the two that are no dates.
                EXPECT_EQ(Query(db, "SELECT min(V), max(V), count(*)" + from + " WHERE typeof(V) = 'text'"),
                          "1899-12-30|2024-01-05|4\n");
            } else if (t.type == 'C') {
                EXPECT_EQ(declared, "TEXT\n");
            } else if (t.type == 'L') {
                EXPECT_EQ(declared, "BOOLEAN\n");
                // The column must hold 1 and 0 for these conditions to work without a comparison.
                // The blank and the "?" are NULL and so appear in neither count: two, two, and two
                // left over out of six records.
                EXPECT_EQ(Query(db, "SELECT count(*)" + from + " WHERE V; SELECT count(*)" + from + " WHERE NOT V"),
                          "2\n2\n");
            } else {
                EXPECT_EQ(declared, "NUMERIC\n");
                EXPECT_EQ(Query(db, "SELECT count(*)" + from + " WHERE typeof(V) = 'text'"), "0\n");
            }
        } else {
            r = Run({"-f", format, table});
            const std::string end = format == "csv" ? "\r\n" : "\n";
            got = SplitLines(r.out, end);
            // Lines before the first record: none in JSON Lines, the names and the rule of dashes
            // in the aligned table, the names alone in CSV and TSV. They are erased below so that
            // got[i] belongs to cases[i].
            const size_t header = format == "jsonl" ? 0 : format == "table" ? 2 : 1;
            ASSERT_GE(got.size(), header);
            if (format != "jsonl") {
                EXPECT_EQ(Trimmed(got[0]), "V");
            }
            got.erase(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(header));
            if (format == "jsonl") {
                // Every line is JSON to a JSON parser.
                const std::string command = "python3 -c 'import json,sys; [json.loads(l) for l in sys.stdin]' <" +
                                            Quote(Path("typed.jsonl"));
                WriteFile(Path("typed.jsonl"), r.out);
                EXPECT_EQ(std::system(command.c_str()), 0);
            }
        }
        EXPECT_EQ(r.status, 0) << r.err;
        ASSERT_EQ(got.size(), t.cases.size()) << r.out;
        for (size_t i = 0; i < t.cases.size(); ++i) {
            const TypedCase &c = *t.cases[i];
            SCOPED_TRACE("stored \"" + std::string(c.stored) + "\"");
            if (format == "sqlite") {
                EXPECT_EQ(got[i], c.sql);
            } else if (format == "jsonl") {
                EXPECT_EQ(got[i], std::string(R"({"V":)") + c.json + "}");
            } else if (format == "csv" && *c.text == 0) {
                EXPECT_EQ(got[i], "\"\"");  // a line of its own, not an empty one that readers skip
            } else {
                // The aligned table pads numbers on the left, so the comparison is made without
                // outer blanks.
                EXPECT_EQ(Trimmed(got[i]), c.text);
            }
        }
        // One warning a field, with the count of what did not decode.
        const bool asNull = format == "jsonl" || format == "sqlite";
        // Only dates and numbers can fail to decode here. For the character and logical tables
        // `said` is built as well, but invalid is 0 and the branch that expects no message is
        // taken.
        const std::string noun = t.type == 'D' ? "date" : "number";
        const std::string said = std::to_string(invalid) + " value" + (invalid == 1 ? "" : "s") + " of the " + noun +
                                 " field V " + (invalid == 1 ? "is not a " : "are not ") + noun +
                                 (invalid == 1 ? "" : "s");
        if (invalid == 0) {
            EXPECT_EQ(r.err, "");
        } else {
            EXPECT_NE(r.err.find(said), std::string::npos) << r.err;
            EXPECT_NE(r.err.find(asNull ? "written as null" : "written as the stored text"), std::string::npos)
                << r.err;
            // One line for the field however many values it concerns: the two bad dates share one
            // warning that gives the count.
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        }
    }
}

// DBFCONV_WITH_SQLITE is read as a value, so the list leaves sqlite out where the program was
// built without it, and the parameterized suites then have no such test.
std::vector<std::string> TypedFormats() {
    std::vector<std::string> formats = {"csv", "tsv", "jsonl", "table"};
    if (DBFCONV_WITH_SQLITE) formats.push_back("sqlite");
    return formats;
}

// The generator makes the format the last part of the test's name, so a filter can pick, for
// example, all sqlite tests.
INSTANTIATE_TEST_SUITE_P(Formats, TypedValues, ::testing::ValuesIn(TypedFormats()),
                         [](const ::testing::TestParamInfo<std::string> &param) { return param.param; });

// Memo fields in each memo layout: a text memo in the table's encoding
// (ISO-8859-1 here), one that needs quoting, a blank and a zero pointer, a
// block past the memo file's end; FoxPro's general field holds a binary
// block.
class MemoValues : public TypedValues {};

TEST_P(MemoValues, EachLayoutInEachFormat) {
    const std::string format = GetParam();
    struct Layout {
        hostkit::MemoLayout layout;
        uint8_t version;
        const char *extension;
    } layouts[] = {
        {hostkit::MemoLayout::DbaseIII, 0x83, "dbt"},
        {hostkit::MemoLayout::DbaseIV, 0x8B, "dbt"},
        {hostkit::MemoLayout::FoxPro, 0xF5, "fpt"},
    };
    for (const Layout &l : layouts) {
        SCOPED_TRACE(std::string(l.extension) + " " + std::to_string(l.version));
        // The FoxPro table gets a second column, and most expectations below are built from one
        // text for NOTES and an addition that is empty in the other two layouts.
        const bool fox = l.layout == hostkit::MemoLayout::FoxPro;
        hostkit::MemoBuilder memo(l.layout);
        const uint32_t first = memo.Add("caf\xE9");
        const uint32_t second = memo.Add("a,\"b\"\nc");
        // The bytes 00 01 FF tell binary handling apart from text: they start with a zero byte and
        // end with one that is no UTF-8. They come out as the base64 text AAH/ in JSON, as a blob
        // in SQLite and as a label in the text formats.
        const uint32_t picture = fox ? memo.Add(std::string("\x00\x01\xFF", 3), hostkit::kFoxPicture) : 0;
        hostkit::Table t(l.version);
        t.Field("NOTES", 'M', 10);
        if (fox) t.Field("PICTURE", 'G', 10);
        const std::string none(10, ' ');
        // Five records: a memo, blanks, a zero, block 999 and the second memo. The middle three
        // all give an empty or null value, but only block 999 names a memo that is not there, so
        // the warning counts 1.
        const std::vector<std::string> pointers = {hostkit::MemoBuilder::AsciiPointer(first), none,
                                                   std::string(9, ' ') + "0", hostkit::MemoBuilder::AsciiPointer(999),
                                                   hostkit::MemoBuilder::AsciiPointer(second)};
        for (size_t i = 0; i < pointers.size(); ++i) {
            std::vector<std::string> row = {pointers[i]};
            if (fox) row.push_back(i == 0 ? hostkit::MemoBuilder::AsciiPointer(picture) : none);
            t.Row(row);
        }
        const std::string table = Table(std::string("memo.dbf"), t);
        const std::vector<uint8_t> memoBytes = memo.Bytes();
        // The memo file is found by the table's own name, memo, with the layout's extension.
        WriteFile(Path(std::string("memo.") + l.extension), std::string(memoBytes.begin(), memoBytes.end()));

        std::vector<std::string> got, expected;
        Result r;
        if (format == "sqlite") {
            if (std::string(SQLITE3_PATH).empty()) GTEST_SKIP() << "the sqlite3 program is not installed";
            const std::string db = Path("memo.sqlite");
            fs::remove(db);  // a new table each time: no note of one replaced
            r = Run({"-f", "sqlite", "-o", db, table});
            // The second memo holds a line feed, which would split one row over two lines of
            // sqlite3's output. Replacing it by '|' inside the query keeps one line per record for
            // SplitLines.
            got = SplitLines(Query(db, std::string("SELECT quote(replace(NOTES, char(10), '|'))") +
                                           (fox ? ", quote(PICTURE), typeof(PICTURE)" : "") +
                                           " FROM memo ORDER BY rowid"),
                             "\n");
            const std::string rest = fox ? "|NULL|null" : "";
            expected = {std::string("'café'") + (fox ? "|X'0001FF'|blob" : ""), "NULL" + rest, "NULL" + rest,
                        "NULL" + rest, "'a,\"b\"|c'" + rest};
            EXPECT_EQ(Query(db, "SELECT group_concat(type) FROM pragma_table_info('memo')"),
                      fox ? "TEXT,BLOB\n" : "TEXT\n");
        } else {
            r = Run({"-f", format, table});
            const std::string sep = format == "csv" ? "," : format == "tsv" ? "\t" : "  ";
            const std::string label = fox ? sep + "(OLE Field)" : "";
            const std::string blank = fox && format != "table" ? sep : "";
            if (format == "jsonl") {
                const std::string nul = fox ? R"(,"PICTURE":null})" : "}";
                expected = {std::string(R"({"NOTES":"café")") + (fox ? R"(,"PICTURE":"AAH/"})" : "}"),
                            R"({"NOTES":null)" + nul, R"({"NOTES":null)" + nul, R"({"NOTES":null)" + nul,
                            R"({"NOTES":"a,\"b\"\nc")" + nul};
                got = SplitLines(r.out, "\n");
            } else if (format == "csv") {
                // One column: an empty value is "", so that its line is not empty.
                const std::string empty = fox ? blank : "\"\"";
                expected = {"NOTES" + std::string(fox ? ",PICTURE" : ""), "café" + label, empty, empty, empty,
                            "\"a,\"\"b\"\"\nc\"" + blank};
                // Splitting at "\r\n" leaves the memo's own single line feed inside its quoted
                // cell, so that record remains one entry.
                got = SplitLines(r.out, "\r\n");
            } else if (format == "tsv") {
                expected = {"NOTES" + std::string(fox ? "\tPICTURE" : ""), "café" + label, blank, blank, blank,
                            "a,\"b\"\\nc" + blank};
                got = SplitLines(r.out, "\n");
            } else {
                // The table: the cells as they begin their line.
                got = SplitLines(r.out, "\n");
                // Two lines of heading and five records. The line feed of the second memo must
                // show as a blank; otherwise there would be eight lines.
                ASSERT_EQ(got.size(), 7u) << r.out;
                got.erase(got.begin(), got.begin() + 2);
                // Cuts each line at the first gap of two blanks, which is where the first column's
                // padding or the separator begins. That leaves the NOTES cell, and an empty string
                // where the line starts with blanks.
                for (std::string &line : got) line = Trimmed(line.substr(0, line.find("  ")));
                expected = {"café", "", "", "", "a,\"b\" c"};
            }
        }
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(got, expected) << r.out;
        EXPECT_NE(r.err.find("1 value of the memo field NOTES points to no memo in memo." + std::string(l.extension) +
                             "; written as null"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        // The dBase III and dBase IV rounds both write memo.dbt. Removing the file after each
        // round keeps the next layout from finding a memo file of the one before it.
        fs::remove(Path(std::string("memo.") + l.extension));
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, MemoValues, ::testing::ValuesIn(TypedFormats()),
                         [](const ::testing::TestParamInfo<std::string> &param) { return param.param; });

// LibreOffice's bibliography: its memo texts (UTF-8) in every format.
TEST_P(MemoValues, TheBibliographysMemos) {
    const std::string format = GetParam();
    const std::string table = std::string(TEST_DATA_DIR) + "/biblio.dbf";
    const std::string title = "Die Duden-Rechtschreibprüfung für OOo und LibreOffice";
    std::string out;
    Result r;
    if (format == "sqlite") {
        if (std::string(SQLITE3_PATH).empty()) GTEST_SKIP() << "the sqlite3 program is not installed";
        const std::string db = Path("biblio.sqlite");
        r = Run({"-f", "sqlite", "--encoding", "UTF-8", "-o", db, table});
        // The two records show the difference between no memo and an empty one: a record without a
        // pointer is NULL, while one whose memo has no text is the empty string, shown by quote()
        // as two single quotes.
        EXPECT_EQ(Query(db, "SELECT Title, Custom1, quote(Annote), quote(Address) FROM biblio WHERE Identifier = 'DUD00';"
                            "SELECT quote(Annote) FROM biblio WHERE Identifier = 'ARJ00'"),
                  title + "|Deutsch|NULL|NULL\n''\n");
    } else {
        // The title whole: a column of the table wide enough for it.
        r = Run({"-f", format, "--encoding", "UTF-8", "--max-width", "60", table});
        // Format by format the surrounding text differs, so the test looks for the title as a
        // whole piece. In the aligned table that needs the wider limit, as a cell cut short would
        // end in an ellipsis.
        EXPECT_NE(r.out.find(title), std::string::npos) << r.out.substr(0, 2000);
        EXPECT_NE(r.out.find("Français"), std::string::npos);
        EXPECT_EQ(r.out.find("(Memo File)"), std::string::npos) << "no label";
        if (format == "jsonl") {
            EXPECT_NE(r.out.find(R"("Title":")" + title + "\""), std::string::npos);
            EXPECT_NE(r.out.find(R"({"Identifier":"ARJ00","Type":"1","Address":null,"Annote":"",)"),
                      std::string::npos);
        }
    }
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The filter's values: the label.
    EXPECT_NE(Run({"--values", "filter", table}).out.find("(Memo File)"), std::string::npos);
}

TEST_F(Dbfconv, AMissingMemoFileGivesNullsOrTheLabelWithAWarning) {
    // Two records: a pointer to block 1 and a blank. The text formats show a label where a memo
    // should be and nothing for the blank, whereas JSON, the PostgreSQL dump and SQLite use null
    // for both. The ending of the warning says which of the two was done.
    hostkit::Table t(0x83);
    t.Field("NOTES", 'M', 10).Row({hostkit::MemoBuilder::AsciiPointer(1)}).Row({""});
    const std::string table = Table("lonely.dbf", t);
    const std::string label = "; the memo fields show their label";
    const std::string null = "; the memo fields are null";
    // A pointer to a memo that is not there; a blank one, which points at
    // no memo at all.
    struct Case {
        std::vector<std::string> args;
        std::string out;
        // A reference to one of the two strings above, which live until the end of the test; the
        // table of cases must stay below them.
        const std::string &said;
    } cases[] = {
        {{"-f", "csv"}, "NOTES\r\n(Memo File)\r\n\"\"\r\n", label},
        {{"-f", "tsv"}, "NOTES\n(Memo File)\n\n", label},
        {{"-f", "jsonl"}, "{\"NOTES\":null}\n{\"NOTES\":null}\n", null},
        {{"-f", "jsonl", "--columns", "notes"}, "{\"NOTES\":null}\n{\"NOTES\":null}\n", null},
        {{"-f", "pgsql"}, "COPY lonely (notes) FROM stdin;\n\\N\n\\N\n\\.\n", null},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args[1]);
        std::vector<std::string> args = c.args;
        args.push_back(table);
        const Result r = Run(args);
        EXPECT_EQ(r.status, 0) << r.err;
        // Looked for as a part because the PostgreSQL dump has statements around its rows; \N is
        // null in COPY data and \. ends the rows.
        EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
        // The complete message is compared, so it also shows that the missing file is reported
        // once and with the path that was looked for.
        EXPECT_EQ(r.err, "dbfconv: " + table + ": warning: the table has memo fields, but its memo file " +
                             Path("lonely.dbt") + " was not found" + c.said + "\n");
    }
    if (DBFCONV_WITH_SQLITE && !std::string(SQLITE3_PATH).empty()) {
        const std::string db = Path("lonely.sqlite");
        const Result r = Run({"-f", "sqlite", "-o", db, table});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find(null), std::string::npos) << r.err;
        EXPECT_EQ(Query(db, "SELECT quote(NOTES) FROM lonely"), "NULL\nNULL\n");
    }
    // From a pipe there is no folder to look in.
    const Result piped = Run({"-f", "jsonl", "-"}, "", "<" + Quote(table));
    EXPECT_EQ(piped.out, "{\"NOTES\":null}\n{\"NOTES\":null}\n");
    EXPECT_NE(piped.err.find("no folder to find its memo file in; the memo fields are null"), std::string::npos)
        << piped.err;
    // The filter's values stay the label, a blank pointer's too.
    EXPECT_EQ(Run({"--values", "filter", table}).out, "NOTES\r\n(Memo File)\r\n(Memo File)\r\n");
}

TEST_F(Dbfconv, TypedModeIsNotForTheTrace) {
    const Result r = Run({"-f", "trace", "--values", "typed", Sample("people.dbf")});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--values typed does not apply to -f trace"), std::string::npos) << r.err;
}

// ---- Empty tables -------------------------------------------------------------

// The header row (CSV, TSV), the SQLite columns and their declared types:
// what a table's columns are in a format.
std::string ColumnsIn(Dbfconv &test, const std::string &format, const Result &r, const std::string &db,
                      const std::string &table) {
    // Takes the output up to and including its first line feed. Callers use it for CSV, TSV and
    // sqlite; the other formats are compared in their own way.
    if (format != "sqlite") return r.out.substr(0, r.out.find('\n') + 1);
    return test.QueryOf(db, "SELECT name, type FROM pragma_table_info('" + table + "')");
}

// Each shape is converted twice, empty and with one record, and the columns of both must agree:
// names, their order and, in SQLite, the declared types. The record-bearing table thus serves as
// the expectation, and no header is written out by hand.
TEST_F(Dbfconv, AnEmptyTableGivesItsColumnsAndNoRows) {
    // Names as the filter gives them: letter case kept, a repeated one
    // keyed apart, one in the table's encoding; and a table of 405 fields,
    // of which the first 400 are columns.
    hostkit::Table odd(0x03);
    odd.Field("name", 'C', 10).Field("NAME", 'C', 3).Field("WHEN", 'D', 8).Field("OK", 'L', 1);
    odd.Field("N\xC4MNA", 'N', 6, 2).Field("", 'C', 2);
    hostkit::Table wide(0x03);
    // Every third field is a number and the others text, so a column shifted by one would show in
    // the SQLite types as well as in the names.
    for (int i = 0; i < 405; ++i) wide.Field("F" + std::to_string(i), i % 3 == 0 ? 'N' : 'C', 4);
    std::vector<std::string> formats = {"csv", "tsv", "jsonl", "table"};
    if (DBFCONV_WITH_SQLITE && !std::string(SQLITE3_PATH).empty()) formats.push_back("sqlite");
    for (const auto &[name, shape] : {std::pair<std::string, hostkit::Table>{"odd", odd}, {"wide", wide}}) {
        hostkit::Table one = shape;
        one.Row({});
        const std::string empty = Table(name + ".dbf", shape);
        const std::string filled = Table(name + "_1.dbf", one);
        for (const std::string &format : formats) {
            for (const char *values : {"typed", "filter"}) {
                SCOPED_TRACE(name + " " + format + " " + values);
                const std::string db = Path(name + ".sqlite");
                std::vector<std::string> out =
                    format == "sqlite" ? std::vector<std::string>{"-o", db} : std::vector<std::string>{};
                std::vector<std::string> args = {"-f", format, "--values", values, empty};
                args.insert(args.end(), out.begin(), out.end());
                fs::remove(db);  // a new table each time: no note of one replaced
                const Result r = Run(args);
                EXPECT_EQ(r.status, 0) << r.err;
                // No warning but the wide table's of the fields left out, and
                // (typed values) the odd one's of the fields of one name.
                const std::string repeated = std::string(values) == "typed" ? "warning: the table has fields of one "
                                             "name: 2 fields name, NAME are written as name, NAME_2" : "";
                const std::string warning = name == "wide" ? "warning: the table has 405 fields" : repeated;
                EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), warning.empty() ? 0 : 1) << r.err;
                EXPECT_NE(r.err.find(warning), std::string::npos) << r.err;
                // The same columns as the table with a record gives.
                args[4] = filled;
                const Result withRecord = Run(args);
                ASSERT_EQ(withRecord.status, 0) << withRecord.err;
                if (format == "jsonl") {
                    EXPECT_EQ(r.out, "");
                } else if (format == "table") {
                    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2) << r.out;
                    // Only the first name is compared here. Column widths follow the values, so
                    // the heading of the table with a record may be padded differently from that
                    // of the empty one.
                    EXPECT_EQ(r.out.substr(0, r.out.find_first_of(" \n")),
                              withRecord.out.substr(0, withRecord.out.find_first_of(" \n")));
                } else {
                    EXPECT_EQ(ColumnsIn(*this, format, r, db, name), ColumnsIn(*this, format, withRecord, db,
                                                                               name + "_1"));
                    if (format == "sqlite") {
                        EXPECT_EQ(QueryOf(db, "SELECT count(*) FROM " + name), "0\n");
                    } else {
                        EXPECT_EQ(r.out, ColumnsIn(*this, format, r, db, name)) << "the header row only";
                    }
                }
            }
        }
    }
    // A batch with an empty table converts every table.
    const Result batch = Run({"--output-dir", Path("out"), Table("odd.dbf", odd), Sample("people.dbf")});
    EXPECT_EQ(batch.status, 0) << batch.err;
    EXPECT_TRUE(fs::exists(Path("out/odd.csv")));
    // The trace is the filter's calls: its refusal as well.
    const Result trace = Run({"-f", "trace", Table("odd.dbf", odd)});
    // The other formats accept the empty table; the trace passes on the filter's refusal and ends
    // with status 1.
    EXPECT_EQ(trace.status, 1);
    EXPECT_NE(trace.err.find("the table has no records"), std::string::npos) << trace.err;
}

// JSON can still show how many records there are, one empty object each. CSV has no cell to write,
// so its whole output is one empty heading line. Our own table has three records, one of them
// deleted, and reports 2.
TEST_F(Dbfconv, ATableWithoutFieldsSaysItsRecordsHaveNoValues) {
    // A GIS table of 71 records of one byte each (their flags), written by
    // another program; and one of our own with a deleted record.
    hostkit::Table none(0x03);
    none.RawRow("").RawRow("").Deleted().RawRow("");
    struct Case {
        std::string table;
        uint64_t records;
    } cases[] = {
        {std::string(TEST_DATA_DIR) + "/sf_storms_xyz.dbf", 71},
        {Table("none.dbf", none), 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.table);
        const std::string said = "dbfconv: " + c.table + ": warning: the table has no fields: its " +
                                 std::to_string(c.records) + " records have no values\n";
        std::string objects;
        for (uint64_t i = 0; i < c.records; ++i) objects += "{}\n";
        const Result jsonl = Run({"-f", "jsonl", c.table});
        EXPECT_EQ(jsonl.status, 0) << jsonl.err;
        EXPECT_EQ(jsonl.out, objects);
        EXPECT_EQ(jsonl.err, said);
        const Result csv = Run({c.table});
        EXPECT_EQ(csv.status, 0) << csv.err;
        EXPECT_EQ(csv.out, "\r\n");
        EXPECT_EQ(csv.err, said);
        // The filter's values are as they were; the warning is the same.
        EXPECT_EQ(Run({"-f", "jsonl", "--values", "filter", c.table}).err, said);
    }
}

// A range counts stored records from 0, the deleted ones included: "1:2" covers a deleted and a
// live record and gives one object. "1:5" reaches past the end and is cut to what is there, and
// since it does not start at record 0 it has no heading.
TEST_F(Dbfconv, ATableWithoutFieldsGivesTheRecordsOfItsRangeLimitAndDeletedChoice) {
    // Live, deleted, live: with the _deleted column a row has a cell in
    // csv too.
    hostkit::Table none(0x03);
    none.RawRow("").RawRow("").Deleted().RawRow("");
    const std::string table = Table("none.dbf", none);
    struct Case {
        std::vector<std::string> args;
        const char *out;
    } cases[] = {
        {{"-f", "jsonl", "--deleted", "include"}, "{\"_deleted\":false}\n{\"_deleted\":true}\n{\"_deleted\":false}\n"},
        {{"-f", "jsonl", "--deleted", "only"}, "{\"_deleted\":true}\n"},
        {{"--deleted", "include"}, "_deleted\r\nfalse\r\ntrue\r\nfalse\r\n"},
        {{"--deleted", "only", "--values", "filter"}, "_deleted\r\nTRUE\r\n"},
        {{"-f", "jsonl", "--records", "1:2"}, "{}\n"},
        {{"-f", "jsonl", "--records", "0:1"}, "{}\n"},
        {{"--deleted", "include", "--records", "1:5"}, "true\r\nfalse\r\n"},
        {{"-f", "jsonl", "--limit", "1"}, "{}\n"},
        {{"--deleted", "include", "--limit", "2"}, "_deleted\r\nfalse\r\ntrue\r\n"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args = {"-q"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back(table);
        const Result r = Run(args);
        SCOPED_TRACE(::testing::PrintToString(args));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
    }
}

// ---- The trace ------------------------------------------------------------

TEST_F(Dbfconv, TraceIsTheExactFormat) {
    hostkit::Table t(0x03);
    t.Field("Q\"\\\xE9", 'C', 3).Field("AMOUNT", 'N', 5).Field("T", 'I', 2);
    // The header takes 32 + 3 * 32 + 1 = 129 bytes and a record 1 + 3 + 5 + 2 = 11, so the records
    // start at 129, 140 and 151. The second is deleted. The breaks expected below, 130 and 152,
    // are the places right after the deletion flags of the first and the third.
    t.Row({"\"\xE9", "  1.5", "\x01\x7F"});
    t.Row({"x", "", "  "}).Deleted();
    t.Row({"", "", "\\\""});
    const Result r = Run({"-f", "trace", Table("t.dbf", t)});
    EXPECT_EQ(r.status, 0) << r.err;
    // Bytes outside printable ASCII, and the quote and the backslash, appear as \x and two digits
    // in names and texts, so a trace line can be split without looking into its strings. The
    // character field comes as single codes, blank fields as null.
    EXPECT_EQ(r.out, Lines({
                         "Open 0",
                         "SectionKind 2 0 0",
                         "SectionCharSet 0x00000000",
                         "BeginFieldDefs",
                         "FieldDef 4 11 0 0 3 1 \"Q\\x22\\x5C\\xE9\"",
                         "FieldDef 6 11 0 0 5 2 \"AMOUNT\"",
                         "FieldDef 2 11 0 0 2 1 \"T\"",
                         "EndFieldDefs",
                         "BeginTextField",
                         "Char 0x0022",
                         "Char 0x00E9",
                         "Special 13",
                         "FieldText \"1.5\"",
                         "FieldText \"\\x01\\x7F\"",
                         "Break 5 130",
                         "FieldText null",
                         "FieldText null",
                         "FieldText \"\\x5C\\x22\"",
                         "Break 5 152",
                         "Break 2 0",
                     }));
    // A table the filter refuses: the open line and nothing after it.
    const std::string empty = Table("empty.dbf", hostkit::Table().Field("A", 'C', 1));
    const Result refused = Run({"-f", "trace", empty});
    // Nothing follows the refused open, and the exit status is 1 although a line was written.
    EXPECT_EQ(refused.out, "Open -3\n");
    EXPECT_EQ(refused.status, 1);
    // A file id the filter does not know, forced.
    EXPECT_EQ(Run({"-f", "trace", "--file-id", "1203", Table("f.dbf", t)}).out, "Open -2\n");
}

// The plain run is the expectation for the variants. Stopping after every one, two or three calls
// puts the interruption at different places of a record, and the small buffer makes refills fall
// between stops. The three tables bring deleted records, several field types and two-byte
// characters.
TEST_F(Dbfconv, StopsAndResumesChangeNothing) {
    const std::vector<std::string> tables = {Table("mixed.dbf", Mixed()), Sample("inventory.dbf"),
                                             Sample("japanese.dbf")};
    for (const std::string &table : tables) {
        for (const char *format : {"trace", "csv", "jsonl"}) {
            SCOPED_TRACE(table + " " + format);
            const Result plain = Run({"-f", format, table});
            ASSERT_EQ(plain.status, 0) << plain.err;
            // The reader's buffer size (host option 112) changes nothing either.
            const std::vector<std::vector<std::string>> variants = {
                {"--stop-every", "1"}, {"--stop-every", "2"}, {"--stop-every", "3"},
                {"--buffer-kb", "1", "--stop-every", "2"}};
            for (const std::vector<std::string> &variant : variants) {
                std::vector<std::string> args = {"-f", format, table};
                args.insert(args.end(), variant.begin(), variant.end());
                const Result stopped = Run(args);
                EXPECT_EQ(stopped.status, 0) << stopped.err;
                EXPECT_EQ(stopped.out, plain.out) << variant[0] << " " << variant[1];
            }
        }
    }
}

// ---- Identification, errors, exit statuses --------------------------------

TEST_F(Dbfconv, IdentifiesTheVersionByte) {
    // Builds the same one-field, one-record table under any version byte, always with the dBase
    // III arrangement unless the caller changes it. That lets a case separate what the byte says
    // from how the header is really laid out.
    auto shaped = [](uint8_t version) {
        hostkit::Table t(version);
        t.Field("A", 'C', 3).Row({"abc"});
        return t;
    };
    // A dBase 7 header as dBase 7 lays it out: 68 bytes, then descriptors of 48.
    std::vector<uint8_t> seven(68 + 48 + 1, 0);
    seven[0] = 0x04;
    seven[4] = 1;
    seven[8] = static_cast<uint8_t>(seven.size());
    seven[10] = 4;
    // The descriptor starts at 68 with the name; the type is 32 bytes further on and the length
    // after it, where a dBase III descriptor would have them at 11 and 16. Read with the wrong
    // arrangement, this header gives no usable field.
    seven[68] = 'A';
    seven[68 + 32] = 'C';
    seven[68 + 33] = 3;
    seven.back() = 0x0D;
    // One live record, a blank flag and abc, and then the end-of-file byte.
    for (const char c : std::string(" abc\x1A")) seven.push_back(static_cast<uint8_t>(c));
    // Visual FoxPro: a 263-byte backlink after the descriptors.
    hostkit::Table backlink = shaped(0x30);
    // The header length must grow with the backlink, since it is what says where the first record
    // starts.
    backlink.HeaderLength(static_cast<uint16_t>(backlink.NaturalHeaderLength() + 263));
    hostkit::Table uneven = shaped(0x04);
    // The fields and the flag need 4 bytes and the header says 9. This table does not add up as
    // dBase III either, so the message must not suggest forcing that reading.
    uneven.RecordLength(9);
    const std::string force = "--file-id 1201 or 1202 converts it";
    auto bytes = [](const std::string &text) { return std::vector<uint8_t>(text.begin(), text.end()); };
    struct Case {
        const char *name;
        std::vector<uint8_t> table;
        std::vector<std::string> extra;
        int status;
        const char *message;  // in stderr; "" for none
        bool advised;         // the message suggests --file-id
    } cases[] = {
        {"0x03", shaped(0x03).Bytes(), {}, 0, "", false},
        {"0x83", shaped(0x83).Bytes(), {}, 0, "", false},
        {"0xF5", shaped(0xF5).Bytes(), {}, 0, "", false},
        {"0xFB", shaped(0xFB).Bytes(), {}, 0, "", false},
        {"0x8B", shaped(0x8B).Bytes(), {}, 0, "", false},
        {"0x05", shaped(0x05).Bytes(), {}, 0, "", false},
        // dBase 7 and Visual FoxPro convert through a translated view.
        {"dBase 7 laid out as dBase 7", seven, {}, 0, "", false},
        {"Visual FoxPro with its backlink", backlink.Bytes(), {}, 0, "", false},
        {"Visual FoxPro byte on a dBase III header", shaped(0x31).Bytes(), {}, 0, "", false},
        {"dBase 7 byte on a dBase III header", shaped(0x04).Bytes(), {}, 1,
         "its dBase 7 field descriptors do not end (no 0x0D) inside its header of 65 bytes", true},
        {"dBase 7 byte, fields not the record", uneven.Bytes(), {}, 1, "dBase 7 field descriptors do not end",
         false},
        {"dBase II laid out as dBase II", shaped(0x02).Layout(hostkit::TableLayout::Dbase2).Bytes(), {}, 0, "", false},
        {"dBase II byte on a dBase III header", shaped(0x02).Bytes(), {}, 1, "read as dBase II (version byte 0x02)",
         true},
        {"forced dBase II byte", shaped(0x02).Bytes(), {"--file-id", "1201"}, 0, "", false},
        {"unknown byte", shaped(0x42).Bytes(), {}, 1, "v.dbf: not a dBase table (version byte 0x42)\n", false},
        // Files that are no tables at all: refused by their first byte,
        // before their other bytes are read as a header's lengths.
        {"a password file", bytes("root:x:0:0:root:/root:/bin/bash\ndaemon:x:1:1:daemon:/usr/sbin:/usr/sbin/nologin\n"),
         {}, 1, "v.dbf: not a dBase table (version byte 0x72)\n", false},
        {"a PDF", bytes("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"), {}, 1,
         "v.dbf: not a dBase table (version byte 0x25)\n", false},
        {"a short README", bytes("# t\n"), {}, 1, "v.dbf: not a dBase table (version byte 0x23)\n", false},
        {"forced dBase 7 byte", shaped(0x04).Bytes(), {"--file-id", "1201"}, 0, "", false},
        {"forced unknown byte", shaped(0x42).Bytes(), {"--file-id", "1202"}, 0, "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {Table("v.dbf", c.table)};
        // The same file name serves all cases; each one writes v.dbf again before its run.
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const Result r = Run(args);
        EXPECT_EQ(r.status, c.status) << r.err;
        if (c.status == 0) {
            // Whatever the layout, a table that converts has the one field A with abc. A reading
            // at wrong offsets could not give exactly these two lines.
            EXPECT_EQ(r.out, "A\r\nabc\r\n");
            EXPECT_EQ(r.err, "");
        } else {
            EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
            EXPECT_NE(r.err.find("v.dbf"), std::string::npos) << "the message names the file";
            // Compared as two truth values, so a hint that appears where forcing would not help
            // fails the test just as a missing one does.
            EXPECT_EQ(r.err.find("--file-id") != std::string::npos, c.advised) << r.err;
            if (c.advised) {
                EXPECT_NE(r.err.find(force), std::string::npos) << r.err;
            }
            EXPECT_EQ(r.out, "");
        }
    }
    // The file id decides the filter's type name.
    hostkit::Table four(0x8B);
    // The version byte 0x8B leads to file id 1202 without an option, and --info shows both the id
    // and the type name the filter gives for it.
    four.Field("A", 'C', 1).Row({"x"});
    const Result info = Run({"--info", Table("four.dbf", four)});
    EXPECT_NE(info.out.find("type name          DBase IV/V"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("file id            1202"), std::string::npos) << info.out;
}

// Status 1 stands for a table or filter library that could not be used, 2 for a command line that
// cannot be carried out. In all these cases standard output stays empty, so a caller who pipes it
// onward gets no half result.
TEST_F(Dbfconv, ErrorsNameTheFileInPlainWords) {
    hostkit::Table good;
    good.Field("A", 'C', 2).Row({"ok"}).Row({"no"});
    const std::string goodTable = Table("good.dbf", good);
    // Four bytes and ten zeros make the 14 bytes the message speaks of. The length given to the
    // string constructor states how many bytes of the literal count.
    WriteFile(Path("short.dbf"), std::string("\x03\x7C\x01\x01", 4) + std::string(10, '\0'));
    hostkit::Table smallHeader;
    smallHeader.Field("A", 'C', 2).Row({"ok"}).Row({"ok"}).Row({"ok"}).Row({"ok"}).HeaderLength(20);
    hostkit::Table zeroRecordLength;
    zeroRecordLength.Field("A", 'C', 2).Row({"ok"}).RecordLength(0);
    hostkit::Table cutHeader;
    cutHeader.Field("A", 'C', 2).Field("B", 'C', 2);
    // The full header is 32 + 2 * 32 + 1 = 97 bytes; cut at 70, the file ends inside the second
    // field's descriptor.
    const std::vector<uint8_t> cut = cutHeader.Truncated(70);
    fs::create_directories(Path("folder.dbf"));

    struct Case {
        std::string name;
        std::vector<std::string> args;
        int status;
        const char *message;
    } cases[] = {
        {"missing", {Path("missing.dbf")}, 1, "missing.dbf: cannot open the file: No such file or directory"},
        {"directory", {Path("folder.dbf")}, 1, "folder.dbf: cannot open the file: is a directory"},
        {"short", {Path("short.dbf")}, 1, "short.dbf: not a dBase table: the file is 14 bytes long"},
        {"small header", {Table("sh.dbf", smallHeader)}, 1, "sh.dbf: not a dBase table: its header length (20)"},
        {"record length 0", {Table("rl.dbf", zeroRecordLength)}, 1, "rl.dbf: not a dBase table: its record length is 0"},
        {"cut header", {Table("ch.dbf", cut)}, 1, "ch.dbf: the file ends inside its header"},
        {"no table", {}, 2, "no table given"},
        {"unknown option", {"--colour", goodTable}, 2, "--colour"},
        {"unknown format", {"-f", "xml", goodTable}, 2, "xml"},
        {"two tables", {goodTable, goodTable}, 2, "several tables need --output-dir"},
        {"sqlite without a database", {"-f", "sqlite", goodTable}, 2, "-f sqlite needs the database"},
        {"charset id", {"--charset-id", "0xZZ", goodTable}, 2, "--charset-id wants a number"},
        {"encoding", {"--encoding", "NO-SUCH-CODE", goodTable}, 2, "unknown encoding \"NO-SUCH-CODE\""},
        {"UTF-16LE", {"--encoding", "UTF-16LE", goodTable}, 2,
         "--encoding: \"UTF-16LE\" is not an encoding whose bytes 0x00-0x7F are ASCII"},
        {"UTF-16", {"--encoding", "UTF-16", goodTable}, 2, "\"UTF-16\" is not an encoding whose bytes 0x00-0x7F"},
        {"UTF-32", {"--encoding", "UTF-32", goodTable}, 2, "\"UTF-32\" is not an encoding whose bytes 0x00-0x7F"},
        {"jobs", {"-j", "0", goodTable}, 2, "--jobs"},
        {"-o and --output-dir", {"-o", Path("x"), "--output-dir", Path("d"), goodTable}, 2, "exclude each other"},
        {"no such library", {"--filter", Path("nolib.so"), goodTable}, 1, "cannot load the filter library"},
        {"save block", {"--filter", FAKE_SAVE_BLOCK_LIBRARY, goodTable}, 1,
         "is not a dBase filter this host can drive: its save block is 16 bytes, not 12"},
        {"file ids", {"--filter", FAKE_FILE_IDS_LIBRARY, goodTable}, 1,
         "is not a dBase filter this host can drive: its file ids are 1301 and 1202, not 1201 and 1202"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = Run(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(Run({"--help"}).status, 0);
    const Result version = Run({"--version"});
    EXPECT_EQ(version.status, 0);
    // rfind with position 0 can only match at the very start, so this asks whether the text begins
    // with the program's name.
    EXPECT_EQ(version.out.rfind("dbfconv ", 0), 0u) << version.out;
}

// --help: what a data user needs first, then the options of one format,
// then those for host developers.
TEST_F(Dbfconv, HelpGroupsTheOptionsForDataUsersFirst) {
    const Result r = Run({"--help"});
    ASSERT_EQ(r.status, 0);
    const size_t formats = r.out.find("Options of one format:");
    const size_t developers = r.out.find("For host developers");
    ASSERT_NE(formats, std::string::npos) << r.out;
    ASSERT_NE(developers, std::string::npos) << r.out;
    EXPECT_LT(formats, developers);
    // Sorts an option into a group by where it first appears: before the heading of the format
    // options, between the two headings, or after the second. The two blanks in front pick the
    // place where the option begins an entry. An option that is not found gives "missing", which
    // fails with that word in the message.
    auto group = [&](const std::string &option) {
        const size_t at = r.out.find("  " + option);
        return at == std::string::npos ? "missing" : at < formats ? "data" : at < developers ? "format" : "developer";
    };
    for (const char *option : {"-f,--format", "-o,--output", "--output-dir", "--encoding", "--columns", "--values",
                               "-j,--jobs", "-q,--quiet", "--info"}) {
        EXPECT_STREQ(group(option), "data") << option;
    }
    for (const char *option : {"--max-width", "--busy-timeout", "--table", "--drop", "--append"}) {
        EXPECT_STREQ(group(option), "format") << option;
    }
    for (const char *option : {"--library", "--filter", "--file-id", "--charset-id", "--buffer-kb", "--stop-every",
                               "--range-records"}) {
        EXPECT_STREQ(group(option), "developer") << option;
    }
}

// Its first lines name every layout dbfconv reads: each family whose
// version bytes it converts, directly or through a translated view.
TEST_F(Dbfconv, HelpNamesEveryLayoutItReads) {
    const Result r = Run({"--help"});
    ASSERT_EQ(r.status, 0);
    const std::string intro = r.out.substr(0, r.out.find("Usage:"));
    for (const char *layout : {"dBase III", "dBase IV", "V,", "dBase 7", "FoxPro 2.x", "Visual FoxPro"}) {
        EXPECT_NE(intro.find(layout), std::string::npos) << layout << " in\n" << intro;
    }
}

// The header takes 97 bytes and a record 8, so three whole records end at byte 121. The cuts at
// 121, 124 and 127 leave no part, three bytes and six bytes of the fourth. All three must give the
// same three rows and differ in the warning alone.
TEST_F(Dbfconv, TruncatedTableConvertsAsFarAsItGoesWithAWarning) {
    hostkit::Table t;
    t.Field("A", 'C', 4).Field("B", 'N', 3);
    for (int i = 0; i < 5; ++i) t.Row({"r" + std::to_string(i), std::to_string(i)});
    const size_t whole = t.NaturalHeaderLength() + 3u * t.NaturalRecordLength();
    const std::string three = Lines({"A,B", "r0,0", "r1,1", "r2,2"}, "\r\n");
    struct Case {
        size_t length;
        const char *warning;
    } cases[] = {
        {whole, "converted what is there: 3 records\n"},
        // The bytes the filter would read past the end are not data: the
        // part of a record is left out, not filled with them.
        {whole + 3, "converted what is there: 3 records (the last 3 bytes, part of one more record, left out)"},
        {whole + 6, "converted what is there: 3 records (the last 6 bytes, part of one more record, left out)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.length);
        const Result r = Run({Table("cut.dbf", t.Truncated(c.length))});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, three);
        EXPECT_NE(r.err.find("cut.dbf: warning: the file is truncated: its header announces 5 records"),
                  std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find(c.warning), std::string::npos) << r.err;
        // Path is enough here, since the run above has just written cut.dbf.
        EXPECT_EQ(Run({"--quiet", Path("cut.dbf")}).err, "") << "--quiet keeps warnings back";
        // Every format, at every -j: the whole records, never one made up of
        // the bytes there are.
        for (const std::vector<std::string> &jobs :
             std::vector<std::vector<std::string>>{{"-j", "1"}, {"-j", "4"}, {"-j", "3", "--range-records", "1"}}) {
            SCOPED_TRACE(jobs[1]);
            std::vector<std::string> args = {"-f", "pgsql", Path("cut.dbf")};
            args.insert(args.end(), jobs.begin(), jobs.end());
            const Result dump = Run(args);
            EXPECT_EQ(dump.status, 0) << dump.err;
            // The end mark \. directly after the third row shows that no fourth row, whole or
            // partial, slipped in between.
            EXPECT_NE(dump.out.find("FROM stdin;\nr0\t0\nr1\t1\nr2\t2\n\\.\n"), std::string::npos) << dump.out;
#if DBFCONV_WITH_SQLITE
            if (std::string(SQLITE3_PATH).empty()) continue;
            // The job count and the length are part of the name, so each run makes a new database
            // and its rows cannot be those of an earlier one.
            const std::string db = Path("cut" + jobs[1] + std::to_string(c.length) + ".sqlite");
            args = {"-f", "sqlite", "-o", db, Path("cut.dbf")};
            args.insert(args.end(), jobs.begin(), jobs.end());
            const Result loaded = Run(args);
            EXPECT_EQ(loaded.status, 0) << loaded.err;
            EXPECT_EQ(loaded.err.find("stopped inside a record"), std::string::npos) << loaded.err;
            EXPECT_EQ(Query(db, "SELECT * FROM cut"), "r0|0\nr1|1\nr2|2\n");
#endif
        }
    }

    // One whole record and the end-of-file marker where three were
    // announced: the marker is no part of a record, and one is one.
    hostkit::Table one;
    // A record is 5 bytes, so three would need the header and 15 more. The file has the header,
    // one record and the end-of-file byte: 6 more. That byte is not reported as part of a record,
    // and the message uses the singular "1 record".
    one.Field("A", 'C', 4).Row({"only"}).RecordCount(3);
    const Result r = Run({Table("one.dbf", one)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "A\r\nonly\r\n");
    EXPECT_NE(r.err.find("its header announces 3 records (" + std::to_string(one.NaturalHeaderLength() + 15) +
                         " bytes), but it has " + std::to_string(one.NaturalHeaderLength() + 6) +
                         " bytes; converted what is there: 1 record\n"),
              std::string::npos)
        << r.err;
}

// The table has two records, but the output ends with the first: A was read before the stop, WHEN
// and B are left empty so that the row has its three cells, and record 2 is not reached. The exit
// status is still 0; the two warnings tell the user.
TEST_F(Dbfconv, ARecordTheFilterStopsInsideIsWrittenWithEmptyValues) {
    // The filter reads no date of more than 10 bytes: it stops at the first
    // record's date field and ends the table there.
    hostkit::Table t;
    t.Field("A", 'C', 2).Field("WHEN", 'D', 11).Field("B", 'C', 2);
    t.Row({"x", "19991231", "y"}).Row({"z", "20000101", "w"});
    const Result r = Run({Table("longdate.dbf", t)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "A,WHEN,B\r\nx,,\r\n");
    EXPECT_NE(r.err.find("the date field WHEN is 11 bytes long"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("the filter stopped inside a record"), std::string::npos) << r.err;
}

// ---- Character sets -----------------------------------------------------------

TEST_F(Dbfconv, ShiftJisDecodesToUtf8) {
    const std::string expected = Lines({"NAME,KANA,CITY,AGE", "山田太郎,ヤマダタロウ,東京,41",
                                        "鈴木花子,ｽｽﾞｷﾊﾅｺ,大阪,29", "佐藤 一,サトウ ハジメ,札幌,63",
                                        "表示テスト,ﾋｮｳｼﾞ,名古屋,7"},
                                       "\r\n");
    // From the .cpg beside the sample.
    const Result r = Run({Sample("japanese.dbf")});
    // The expected text mixes characters of two bytes with half-width ones of a single byte, so a
    // decoder that took the bytes in fixed pairs would go wrong within a name.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, expected);
    // Without the .cpg: from the language driver (0x13).
    fs::copy_file(Sample("japanese.dbf"), Path("nocpg.dbf"));
    EXPECT_EQ(Run({Path("nocpg.dbf")}).out, expected);
    // The filter is handed the Shift-JIS id, so pairs arrive as one code.
    const Result trace = Run({"-f", "trace", Path("nocpg.dbf")});
    EXPECT_NE(trace.out.find("SectionCharSet 0x13A40000\n"), std::string::npos);
    // The second byte of this character is the ASCII code of a backslash. Arriving as one code
    // shows that the pair was not split, which would leave a stray backslash in the text.
    EXPECT_NE(trace.out.find("Char 0x955C\n"), std::string::npos) << "表 with its trail byte 0x5C";
    EXPECT_NE(Run({"-f", "trace", "--charset-id", "0x100", Path("nocpg.dbf")}).out.find("SectionCharSet 0x00000100\nBeginFieldDefs"),
              std::string::npos);
    // Another id pairs nothing; the text decodes the same.
    EXPECT_EQ(Run({"--charset-id", "0", Path("nocpg.dbf")}).out, expected);
    // --encoding comes before everything: the same bytes as Latin-1.
    const Result latin = Run({"--encoding", "ISO-8859-1", Sample("japanese.dbf")});
    EXPECT_NE(latin.out.find("\xC2\x8E" "R"), std::string::npos) << "0x8E 0x52 read as two Latin-1 characters";
}

TEST_F(Dbfconv, EncodingComesFromCpgThenLanguageDriverThenLatin1) {
    // "Ä" in four encodings: 0xC4 (Windows-1252, Latin-1), 0x8E (CP437), 0x80 (Mac).
    struct Case {
        const char *name;
        uint8_t driver;
        const char *cpg;  // null: no .cpg
        const char *bytes;
        const char *expected;
        // Cases that give no sixth value use typed values. Only one asks for the filter's, to show
        // that the detection of UTF-8 does not apply there.
        const char *values = "typed";
    } cases[] = {
        {"latin1 default", 0x00, nullptr, "\xC4", "Ä"},
        {"utf-8 detected", 0x00, nullptr, "\xC3\x84", "Ä"},
        {"utf-8 and latin1 is latin1", 0x00, nullptr, "\xC3\x84\xC4", "Ã\xC2\x84Ä"},
        {"utf-8 with a driver", 0x03, nullptr, "\xC3\x84", "Ã„"},
        {"utf-8 with the filter's values", 0x00, nullptr, "\xC3\x84", "Ã\xC2\x84", "filter"},
        {"driver 0x03", 0x03, nullptr, "\x80", "€"},
        {"driver 0x01", 0x01, nullptr, "\x8E", "Ä"},
        {"driver 0x04", 0x04, nullptr, "\x80", "Ä"},
        {"driver 0xC9", 0xC9, nullptr, "\xC4", "Д"},
        {"cpg wins", 0x01, "1251", "\xC4", "Д"},
        {"cpg utf-8", 0x00, "UTF-8\n", "\xC3\x84", "Ä"},
        {"cpg 88591", 0x03, "88591", "\x80", "\xC2\x80"},
        // Text the filter gives cannot be UTF-16: the driver byte decides.
        {"cpg utf-16", 0x03, "UTF-16LE", "\x80", "€"},
    };
    // Two cases side by side show the rule. C3 84 alone is valid UTF-8 and is read as one letter;
    // with C4 behind it the table is no longer valid UTF-8, so all three bytes are read as
    // ISO-8859-1. With a language driver the same C3 84 is taken as that code page's two
    // characters.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        hostkit::Table t;
        t.LanguageDriver(c.driver).Field("A", 'C', 4).Row({c.bytes});
        const std::string table = Table("enc.dbf", t);
        // The cases share the name enc.dbf, so a .cpg left by the case before would be read with
        // this one.
        fs::remove(Path("enc.cpg"));
        if (c.cpg != nullptr) WriteFile(Path("enc.cpg"), c.cpg);
        const Result r = Run({"--values", c.values, table});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, std::string("A\r\n") + c.expected + "\r\n");
    }
    // Shift_JIS reads 0x5C and 0x7E as signs of its own but the filter's
    // names and labels as ASCII: an encoding to read tables with.
    hostkit::Table sjis;
    // 0x83 0x41 is one Shift-JIS character, written as three UTF-8 bytes. Its second byte is the
    // letter A in ASCII, which a byte by byte reading would print.
    sjis.Field("A", 'C', 4).Row({"\x83\x41"});
    const Result r = Run({"--encoding", "SHIFT_JIS", Table("sjis.dbf", sjis)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "A\r\n\xE3\x82\xA2\r\n");
    // --info says where the encoding came from.
    hostkit::Table utf8;
    // Two values, one of them plain ASCII: it is valid in any of these encodings and does not
    // speak against UTF-8. The single byte 0xFC in the next table does, so that one falls back to
    // the default.
    utf8.Field("A", 'C', 8).Row({"M\xC3\xBCller"}).Row({"plain"});
    const Result info = Run({"--info", Table("utf8.dbf", utf8)});
    EXPECT_NE(info.out.find("UTF-8, from detected: valid UTF-8"), std::string::npos) << info.out;
    hostkit::Table latin1;
    latin1.Field("A", 'C', 8).Row({"M\xFCller"});
    EXPECT_NE(Run({"--info", Table("latin1.dbf", latin1)}).out.find("ISO-8859-1, from the default"),
              std::string::npos);
}

TEST_F(Dbfconv, SingleByteCodePagesDecodeFromOwnTables) {
    // The same text on every platform: a byte a code page leaves undefined is
    // its own code point (no U+FFFD, no warning), and where iconv's table
    // differs from the code page's published one the published one holds.
    struct Case {
        const char *encoding;
        const char *bytes;
        const char *expected;
    } cases[] = {
        {"CP1252", "\x80\x81\x8D\x8F\x90\x9D", "\u20AC\u0081\u008D\u008F\u0090\u009D"},
        {"windows-1253", "\xAA\xD2", "\u00AA\u00D2"},
        {"CP874", "\xA1\xDB", "\u0E01\u00DB"},
        {"CP866", "\x80\xF0", "\u0410\u0401"},
        {"IBM850", "\x81\xD5", "\u00FC\u0131"},
        {"MACINTOSH", "\xC6\xF0", "\u2206\uF8FF"},
        {"MAC-CYRILLIC", "\xFF", "\u20AC"},
        {"ascii", "A\x80\xFF", "A\u0080\u00FF"},
        {"latin1", "\x80\xFF", "\u0080\u00FF"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.encoding);
        hostkit::Table t;
        t.Field("A", 'C', 8).Row({c.bytes});
        const Result r = Run({"--encoding", c.encoding, Table("pages.dbf", t)});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, std::string("A\r\n") + c.expected + "\r\n");
        EXPECT_EQ(r.err, "");
    }
}

// Two tables with known text check the whole course: the warning with its count and best guess,
// the unchanged default output, the same guess in --info, and a clean reading once the suggested
// option is given.
TEST_F(Dbfconv, DosTextReadByDefaultIsWarnedOfWithTheLikelyCodePages) {
    // Written by XBase.pm with language driver 0 and no .cpg: DOS text that
    // ISO-8859-1 reads as control characters (M\x81nchen).
    struct Case {
        std::string table;
        const char *values;  // how many hold bytes 0x80-0x9F
        const char *first;   // the best guess
        const char *row;     // the first row, read with it
        const char *asRead;  // its first value as ISO-8859-1 reads it
    } cases[] = {
        {std::string(TEST_DATA_DIR) + "/perl_xbase_cp850.dbf", "5 character values hold", "CP850 (Western European DOS text)",
         "M\xC3\xBCnchen,Schlo\xC3\x9Fstra\xC3\x9F" "e 4,1", "M\xC2\x81nchen"},
        {std::string(TEST_DATA_DIR) + "/perl_xbase_cp866.dbf", "6 character values hold", "CP866 (Cyrillic DOS text)",
         "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0,", "\xC2\x8C\xC2\xAE"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.table);
        const std::string guess = std::string("likely code pages, best first: ") + c.first;
        const Result r = Run({c.table});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_NE(r.err.find(std::string(c.values) + " bytes 0x80-0x9F, which ISO-8859-1, read by default"),
                  std::string::npos) << r.err;
        EXPECT_NE(r.err.find(guess), std::string::npos) << r.err;
        // The guess starts with the encoding's name, and both names used here are five characters
        // long, so "CP850" is cut from "CP850 (Western European DOS text)" and can be passed to
        // --encoding as it is.
        const std::string encoding = std::string(c.first).substr(0, 5);
        EXPECT_NE(r.err.find("--encoding " + encoding + " reads the table so"), std::string::npos) << r.err;
        // The default is not changed: the text is still ISO-8859-1's.
        EXPECT_NE(r.out.find(std::string("\r\n") + c.asRead), std::string::npos) << r.out;
        const Result info = Run({"--info", c.table});
        EXPECT_NE(info.out.find("  likely code pages  " + std::string(c.first)), std::string::npos) << info.out;
        // Told the encoding, nothing to warn of.
        const Result told = Run({"--encoding", encoding, c.table});
        EXPECT_EQ(told.err, "");
        EXPECT_NE(told.out.find(std::string("\r\n") + c.row), std::string::npos) << told.out;
        // The filter's values are left as they were, unwarned.
        EXPECT_EQ(Run({"--values", "filter", c.table}).err, "");
    }
    // A header or a .cpg that names the encoding is taken at its word.
    hostkit::Table driver;
    driver.LanguageDriver(0x02).Field("A", 'C', 8).Row({"M\x81nchen"});
    EXPECT_EQ(Run({Table("driver.dbf", driver)}).err, "");
    hostkit::Table latin1;
    // 0xFC lies outside 0x80-0x9F and is an ordinary letter in ISO-8859-1, so there is no sign of
    // DOS text to warn about.
    latin1.Field("A", 'C', 8).Row({"M\xFCnchen"});
    EXPECT_EQ(Run({Table("latin1.dbf", latin1)}).err, "");
    hostkit::Table cpg;
    cpg.Field("A", 'C', 8).Row({"\x80 12"});
    const std::string cpgTable = Table("cpg.dbf", cpg);
    WriteFile(Path("cpg.cpg"), "1252");
    EXPECT_EQ(Run({cpgTable}).err, "");
}

TEST_F(Dbfconv, UndecodableBytesAreReplacedAndCounted) {
    hostkit::Table t;
    t.Field("A", 'C', 6).Field("B", 'C', 2);
    // Three replacements in all. After 0x81 the decoder goes on with the blank, so the first value
    // keeps its blank and its z: a, U+FFFD, blank, z. The second value is two replacement
    // characters, each three bytes long in UTF-8.
    t.Row({"a\x81\x20z", "\xA0\xFF"});  // 0x81 0x20 is no Shift-JIS pair; 0xA0 and 0xFF stand for nothing
    const Result r = Run({"--encoding", "CP932", Table("bad.dbf", t)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "A,B\r\na\xEF\xBF\xBD z,\xEF\xBF\xBD\xEF\xBF\xBD\r\n");
    EXPECT_NE(r.err.find("bad.dbf: warning: 3 bytes did not decode as CP932 (from --encoding) and became U+FFFD"),
              std::string::npos)
        << r.err;
}

// A number or date that does not decode is written as the stored text: the
// table's text, decoded with its encoding like a character field's, so that
// every output is UTF-8.
TEST_F(Dbfconv, StoredTextOfValuesThatAreNotNumbersOrDatesIsDecodedAsTheTablesText) {
    hostkit::Table t;
    t.Field("N", 'N', 5).Field("D", 'D', 8).Field("C", 'C', 3);
    // Each raw row is 5 + 8 + 3 bytes. The first is 1, E9, 2 and two blanks, then 20, FF, 40101,
    // then abc: a number and a date with one byte in them that no digit has. The literals are
    // split where a digit or letter after \xE9 would otherwise be read as part of the escape.
    t.RawRow("1\xE9" "2  20\xFF" "40101abc").RawRow("   12202401013\xB0" "C");
    const std::string table = Table("latin.dbf", t);
    struct Case {
        std::vector<std::string> encoding;
        const char *number, *date;  // the first record's, as written
    } cases[] = {{{}, "1\xC3\xA9" "2", "20\xC3\xBF" "40101"},  // chosen: ISO-8859-1
                 {{"--encoding", "CP1252"}, "1\xC3\xA9" "2", "20\xC3\xBF" "40101"},
                 {{"--encoding", "CP866"}, "1\xD1\x89" "2", "20\xC2\xA0" "40101"}};
    // The same two bytes come out differently by encoding: E9 is an accented e in ISO-8859-1 and
    // CP1252, but a Cyrillic letter in CP866, where FF is a no-break space. A number's text thus
    // goes through the same decoding as a name's.
    for (const Case &c : cases) {
        for (const char *format : {"csv", "tsv", "table", "pgsql"}) {
            SCOPED_TRACE(std::string(format) + (c.encoding.empty() ? "" : " " + c.encoding[1]));
            std::vector<std::string> args = {"-f", format, table};
            args.insert(args.end(), c.encoding.begin(), c.encoding.end());
            const Result r = Run(args);
            EXPECT_EQ(r.status, 0) << r.err;
            // Checks the whole output and not just the cells. The test takes a count of 0 or more
            // as a sign of valid UTF-8, so one raw byte anywhere in the dump or table would fail
            // it.
            EXPECT_GE(dbfconv::CountUtf8Sequences(reinterpret_cast<const uint8_t *>(r.out.data()), r.out.size()), 0)
                << r.out;
            if (std::string(format) == "pgsql") continue;  // null in a typed column
            EXPECT_NE(r.out.find(c.number), std::string::npos) << r.out;
            EXPECT_NE(r.out.find(c.date), std::string::npos) << r.out;
        }
    }
}

// A file name that is not UTF-8 makes a table name that is: the bytes that
// are not become U+FFFD, and a warning says so (psql refuses a dump whose
// names are not UTF-8).
TEST_F(Dbfconv, ATableNameFromAFileNameIsUtf8) {
    // The byte 0xE9 stands alone in the name, so it is one invalid byte and becomes one U+FFFD.
    // The same name then has to appear in the dump, in the database and in the warning.
    const std::string table = Table("caf\xE9.dbf", hostkit::Table().Field("A", 'C', 2).Row({"x"}));
    const std::string warning = "caf\xE9.dbf: warning: the file name is not UTF-8: the table is named caf\xEF\xBF\xBD"
                                " (1 byte replaced by U+FFFD)\n";
    Result r = Run({"-f", "pgsql", table});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("CREATE TABLE \"caf\xEF\xBF\xBD\" ("), std::string::npos) << r.out;
    EXPECT_GE(dbfconv::CountUtf8Sequences(reinterpret_cast<const uint8_t *>(r.out.data()), r.out.size()), 0);
    EXPECT_NE(r.err.find(warning), std::string::npos) << r.err;
    // The warning is about the table's name, so a format that writes none must stay silent for the
    // same file.
    EXPECT_EQ(Run({table}).err, "") << "a CSV file has no table name";
#if DBFCONV_WITH_SQLITE
    if (std::string(SQLITE3_PATH).empty()) return;
    r = Run({"-f", "sqlite", "-o", Path("t.sqlite"), table});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(warning), std::string::npos) << r.err;
    EXPECT_EQ(Query(Path("t.sqlite"), "SELECT name FROM sqlite_master"), "caf\xEF\xBF\xBD\n");
#endif
}

// ---- SQLite -----------------------------------------------------------------

#if DBFCONV_WITH_SQLITE
TEST_F(Dbfconv, SqliteRowsQueriedBack) {
    if (std::string(SQLITE3_PATH).empty()) GTEST_SKIP() << "the sqlite3 program is not installed";
    auto query = [&](const std::string &db, const std::string &sql) { return Query(db, sql); };
    const std::string db = Path("out.sqlite");
    // Two tables go into one database in a single run; each becomes a table named after its file.
    Result r = Run({"-f", "sqlite", "-o", db, Sample("people.dbf"), Sample("japanese.dbf")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(query(db, "SELECT count(*) FROM people; SELECT count(*) FROM japanese;"), "5\n4\n");
    EXPECT_EQ(query(db, "SELECT NAME, AGE, typeof(AGE), SALARY, typeof(SALARY), RATE, typeof(BORN), "
                        "quote(CITY) FROM people WHERE rowid IN (2, 5)"),
              "José Müller|54|integer|98000|integer|1.5|text|'Zürich'\n"
              "Nobody||null||null||null|NULL\n");
    EXPECT_EQ(query(db, "SELECT NAME FROM japanese WHERE AGE > 40 ORDER BY AGE"), "山田太郎\n佐藤 一\n");

    // Names are identifiers whatever their bytes, values are only bound, and
    // a second run replaces the table.
    hostkit::Table t;
    // Three difficult names: one with a quote in it, one equal to it but for letter case, and an
    // empty one. They become A"B, a"b_2 and FIELD3. The value below is itself a piece of SQL, and
    // the count of people afterwards shows that it was stored and not run.
    t.Field("A\"B", 'C', 30).Field("a\"b", 'N', 3).Field("", 'C', 2);
    t.Row({"'); DROP TABLE people; --", "1", "x"});
    const std::string odd = Table("it's \"odd\".dbf", t);
    ASSERT_EQ(Run({"-f", "sqlite", "-o", db, odd}).status, 0);
    // The second run finds the table already there and replaces it. Were the rows added instead,
    // the query would print the line twice.
    ASSERT_EQ(Run({"-f", "sqlite", "-o", db, odd}).status, 0);
    EXPECT_EQ(query(db, "SELECT \"A\"\"B\", \"a\"\"b_2\", FIELD3 FROM \"it's \"\"odd\"\"\""),
              "'); DROP TABLE people; --|1|x\n");
    EXPECT_EQ(query(db, "SELECT count(*) FROM people"), "5\n");

    // A failed table leaves no rows behind: one of records without fields
    // makes no SQLite table.
    hostkit::Table none;
    // Two records but no fields. SQLite cannot make a table without columns, so the conversion
    // fails, and the schema must show no trace of it.
    none.Row({}).Row({});
    r = Run({"-f", "sqlite", "-o", db, Table("none.dbf", none)});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(query(db, "SELECT count(*) FROM sqlite_master WHERE name = 'none'"), "0\n");
}
#endif

// ---- Many tables, and one table in parallel ranges --------------------------

TEST_F(Dbfconv, ManyTablesInParallelAndAFailureDoesNotStopTheOthers) {
    std::vector<std::string> tables;
    for (int i = 0; i < 7; ++i) {
        hostkit::Table t;
        t.Field("N", 'N', 5).Field("S", 'C', 10);
        for (int k = 0; k < 50 * (i + 1); ++k) {
            t.Row({std::to_string(k), "t" + std::to_string(i) + "r" + std::to_string(k)});
            if (k % 9 == 4) t.Deleted();
        }
        tables.push_back(Table("t" + std::to_string(i) + ".dbf", t));
    }
    tables.push_back(Path("missing.dbf"));
    for (const char *format : {"csv", "trace"}) {
        SCOPED_TRACE(format);
        std::vector<std::string> args = {"-j", "3", "-f", format, "--output-dir", Path(std::string("out-") + format)};
        args.insert(args.end(), tables.begin(), tables.end());
        const Result r = Run(args);
        EXPECT_EQ(r.status, 1) << "one table is missing";
        EXPECT_NE(r.err.find("missing.dbf: cannot open the file"), std::string::npos) << r.err;
        for (int i = 0; i < 7; ++i) {
            const Result alone = Run({"-f", format, tables[i]});
            const std::string name = "t" + std::to_string(i) + "." + format;
            EXPECT_EQ(ReadFile(Path(std::string("out-") + format + "/" + name)), alone.out) << name;
        }
    }
}

TEST_F(Dbfconv, SeveralTablesEndWithHowManyConvertedAndFailed) {
    hostkit::Table t;
    t.Field("A", 'C', 2).Row({"ok"});
    const std::string one = Table("one.dbf", t);
    const std::string two = Table("two.dbf", t);
    const std::string missing = Path("missing.dbf");
    struct Case {
        const char *name;
        std::vector<std::string> args;
        int status;
        const char *last;  // the last line of stderr; "" for no summary
    } cases[] = {
        {"all converted", {one, two}, 0, "dbfconv: 2 tables converted, 0 failed"},
        {"one failed", {one, missing, "-j", "1"}, 1, "dbfconv: 1 table converted, 1 failed"},
        {"all failed", {missing, Path("gone.dbf")}, 1, "dbfconv: 0 tables converted, 2 failed"},
        {"quiet", {one, missing, "--quiet"}, 1, ""},
        {"one table", {one}, 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"--output-dir", Path("out")};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Result r = Run(args);
        EXPECT_EQ(r.status, c.status) << r.err;
        // Finds the last line. The text ends with a line feed, so the search for the one before it
        // starts two from the end: in "a\nbc\n" it finds position 1, and the last line is "bc\n".
        // With no other line feed the whole text is the last line.
        const size_t from = r.err.rfind('\n', r.err.size() >= 2 ? r.err.size() - 2 : 0);
        const std::string last = r.err.substr(from == std::string::npos ? 0 : from + 1);
        if (*c.last == 0) {
            // For a quiet run and for a single table there must be no summary, so the word it
            // contains is looked for anywhere in the error output.
            EXPECT_EQ(r.err.find("converted"), std::string::npos) << r.err;
        } else {
            EXPECT_EQ(last, std::string(c.last) + "\n") << r.err;
        }
    }
}

TEST_F(Dbfconv, OneTableInRangesJoinsToTheSequentialOutput) {
    // Ranges of 1 to 7 records put deleted records at every kind of range
    // edge: first, last, a whole range, two ranges in a row.
    const std::string table = Table("mixed.dbf", Mixed());
    hostkit::Table leading;
    leading.Field("K", 'N', 3);
    for (int k = 0; k < 12; ++k) {
        leading.Row({std::to_string(k)});
        // Records 0 to 3 and 10 and 11 are deleted, 4 to 9 live. With ranges of one or two
        // records, whole ranges at both ends are without rows, and the first row of the output
        // comes from a later range than the first.
        if (k < 4 || k > 9) leading.Deleted();
    }
    const std::string led = Table("leading.dbf", leading);
    for (const std::string &t : {table, led, Sample("inventory.dbf")}) {
        // Typed values (the default) and the filter's.
        for (const char *format : {"csv", "trace", "table", "jsonl", "csv --values filter"}) {
            // "csv --values filter" is split at its blanks, so an entry of the list can bring
            // options along with the format's name.
            std::vector<std::string> chosen = {"-f"};
            std::istringstream words(format);
            for (std::string word; words >> word;) chosen.push_back(word);
            chosen.push_back(t);
            auto with = [&](std::vector<std::string> args) {
                args.insert(args.end(), chosen.begin(), chosen.end());
                return args;
            };
            const Result sequential = Run(with({"-j", "1"}));
            ASSERT_EQ(sequential.status, 0) << sequential.err;
            for (const char *per : {"1", "2", "3", "5", "7"}) {
                SCOPED_TRACE(t + " " + format + " ranges of " + per);
                const Result parallel = Run(with({"-j", "4", "--range-records", per}));
                EXPECT_EQ(parallel.status, 0) << parallel.err;
                EXPECT_EQ(parallel.out, sequential.out);
                // Stops inside ranges that run side by side: a resumed range must go on in its own
                // place and not disturb the order in which the ranges are joined.
                const Result stopped = Run(with({"-j", "3", "--range-records", per, "--stop-every", "2"}));
                EXPECT_EQ(stopped.out, sequential.out) << "with stops";
            }
        }
    }
}

// ---- Outputs: no input written over, no file destroyed ----------------------

// The names in a folder, sorted: what a conversion left there.
std::vector<std::string> Listing(const fs::path &folder) {
    // A folder's entries come in no fixed order, so they are sorted before the comparison. Dot
    // files are included, which is how leftover temporary files would be noticed.
    std::vector<std::string> names;
    for (const fs::directory_entry &entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

mode_t ModeOf(const std::string &path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    // The mask keeps the permission bits with set-user-id, set-group-id and the sticky bit, and
    // drops the file type.
    return st.st_mode & 07777;
}

// A table whose every text output is several KiB.
hostkit::Table Large() {
    // The rows must exceed the 512 bytes that a test below allows the program to write; 300 rows
    // do so in each of the formats.
    hostkit::Table t;
    t.Field("N", 'N', 5).Field("S", 'C', 30);
    for (int k = 0; k < 300; ++k) t.Row({std::to_string(k), "row " + std::to_string(k)});
    return t;
}

// Unlike TypedFormats this list holds the trace, since the rules about replacing files apply to it
// too.
std::vector<std::string> Formats() {
    std::vector<std::string> formats = {"csv", "tsv", "jsonl", "table", "trace"};
    if (DBFCONV_WITH_SQLITE) formats.push_back("sqlite");
    return formats;
}

TEST_F(Dbfconv, RefusesAnOutputThatIsAnInput) {
    const std::string table = Table("t.dbf", Mixed());
    const std::string other = Table("other.dbf", Mixed());
    // The link's target is relative to the folder the link is in, so it leads to t.dbf beside it.
    fs::create_symlink("t.dbf", Path("link.csv"));
    fs::create_hard_link(table, Path("hard.csv"));
    fs::create_directories(Path("od"));
    // A dBase table named t.csv. With --output-dir od the CSV made from it would be od/t.csv, the
    // table itself, a clash that shows only after the output's name has been worked out.
    const std::string inDir = Table("od/t.csv", Mixed());
    // Read with the table: its encoding and its memo file.
    WriteFile(Path("t.cpg"), "UTF-8");
    WriteFile(Path("t.dbt"), std::string(512, '\0'));
    struct Case {
        std::string name;
        std::vector<std::string> args;
        std::string output, input;
    };
    const std::string withTable = ", read with " + table;
    std::vector<Case> cases = {
        {"through a symbolic link", {"-o", Path("link.csv"), table}, Path("link.csv"), "the table " + table},
        {"through a hard link", {"-o", Path("hard.csv"), table}, Path("hard.csv"), "the table " + table},
        {"--output-dir", {"--output-dir", Path("od"), inDir}, inDir, "the table " + inDir},
        {"--output-dir, among others", {"--output-dir", Path("od"), other, inDir}, inDir, "the table " + inDir},
        {"the table's .cpg", {"-o", Path("t.cpg"), table}, Path("t.cpg"), Path("t.cpg") + withTable},
        {"the table's memo file", {"-o", Path("t.dbt"), table}, Path("t.dbt"), Path("t.dbt") + withTable},
    };
    for (const std::string &format : Formats()) {
        cases.push_back({"-f " + format, {"-f", format, "-o", table, table}, table, "the table " + table});
    }
    if (DBFCONV_WITH_SQLITE) {
        cases.push_back({"the database among the tables",
                         {"-f", "sqlite", "-o", table, other, table},
                         table,
                         "the table " + table});
    }
    // All three tables are built by the same call and hold the same bytes, so one copy serves to
    // check both the first table and the one in od.
    const std::string bytes = ReadFile(table);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = Run(c.args);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find("the output " + c.output + " is the same file as " + c.input), std::string::npos)
            << r.err;
        EXPECT_EQ(ReadFile(table), bytes);
        EXPECT_EQ(ReadFile(inDir), bytes);
        EXPECT_EQ(ReadFile(Path("t.cpg")), "UTF-8");
        EXPECT_EQ(ReadFile(Path("t.dbt")), std::string(512, '\0'));
    }
    // The list has the files the test made and the two files Run writes. A temporary file left by
    // a refused run would appear here as an extra name.
    EXPECT_EQ(Listing(dir_), (std::vector<std::string>{".stderr", ".stdout", "hard.csv", "link.csv", "od",
                                                       "other.dbf", "t.cpg", "t.dbf", "t.dbt"}));
    EXPECT_EQ(Listing(Path("od")), std::vector<std::string>{"t.csv"});
}

TEST_F(Dbfconv, AFailedConversionLeavesTheOldOutputAsItWas) {
    // Two kinds of failure: one before any row, as the filter refuses the file id, and one in the
    // middle of writing. An ignored signal stays ignored in the program the shell starts, so the
    // write returns an error that dbfconv can handle, instead of the signal ending it.
    struct Failure {
        const char *name;
        std::string table;
        std::string before;  // run by the shell first
        std::vector<std::string> args;
    } failures[] = {
        {"the filter refuses the table", Sample("people.dbf"), "", {"--file-id", "7"}},
        // A write beyond 512 bytes fails with EFBIG (the signal ignored).
        {"a write fails", Table("large.dbf", Large()), "trap '' XFSZ; ulimit -f 1; ", {}},
    };
    // For sqlite the old output has to be a real database, because the program opens what it finds
    // there. One is made first, and its bytes are put back before each run.
    std::string oldDatabase;
    if (DBFCONV_WITH_SQLITE) {
        ASSERT_EQ(Run({"-f", "sqlite", "-o", Path("seed.sqlite"), Sample("people.dbf")}).status, 0);
        oldDatabase = ReadFile(Path("seed.sqlite"));
    }
    fs::create_directories(Path("out"));
    fs::create_symlink("old.out", Path("out/link.out"));
    for (const std::string &format : Formats()) {
        for (const Failure &f : failures) {
            // The name given is the file itself or a link to it. Through the link, the file must
            // be unchanged and the link must still be a link.
            for (const char *output : {"out/old.out", "out/link.out"}) {
                // One range, and ranges at once.
                for (const char *jobs : {"1", "4"}) {
                    SCOPED_TRACE(format + ", " + f.name + ", -o " + output + ", -j " + jobs);
                    const std::string old = format == "sqlite" ? oldDatabase : "the old output\n";
                    WriteFile(Path("out/old.out"), old);
                    std::vector<std::string> args = {"-f", format, "-o", Path(output), "-j", jobs,
                                                     "--range-records", "50", f.table};
                    args.insert(args.end(), f.args.begin(), f.args.end());
                    const Result r = Run(args, f.before);
                    EXPECT_EQ(r.status, 1) << r.err;
                    // A refused trace is written whole: it is the output, and shows the refusal.
                    const bool refusedTrace = format == "trace" && f.before.empty();
                    EXPECT_EQ(ReadFile(Path("out/old.out")), refusedTrace ? "Open -2\n" : old);
                    EXPECT_TRUE(fs::is_symlink(Path("out/link.out")));
                    EXPECT_EQ(Listing(Path("out")), (std::vector<std::string>{"link.out", "old.out"}));
                }
            }
        }
    }
    // No file is made for a conversion that failed.
    for (const char *format : {"csv", "trace"}) {
        SCOPED_TRACE(format);
        // large.dbf was written when the list of failures was built. There is no earlier output
        // this time, so a failed run must leave the name unused rather than an empty or partial
        // file.
        EXPECT_EQ(Run({"-f", format, "-o", Path("out/new.out"), Path("large.dbf")}, failures[1].before).status, 1);
        EXPECT_FALSE(fs::exists(Path("out/new.out")));
    }
    EXPECT_EQ(Listing(Path("out")), (std::vector<std::string>{"link.out", "old.out"}));
}

TEST_F(Dbfconv, AnOutputIsReplacedWholeThroughItsLinkAndKeepsItsMode) {
    const std::string table = Sample("people.dbf");
    fs::create_directories(Path("data"));
    fs::create_symlink("data/people.csv", Path("link.csv"));
    WriteFile(Path("data/people.csv"), "the old output\n");
    ::chmod(Path("data/people.csv").c_str(), 0604);
    // The mode 0604 set above is one a new file would hardly get by itself, so finding it again
    // shows that it was taken over from the old file. The link must also survive, with the file
    // behind it replaced.
    const Result r = Run({"--values", "filter", "-o", Path("link.csv"), table});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(Path("link.csv")));
    EXPECT_EQ(ReadFile(Path("data/people.csv")), Golden("people.csv"));
    EXPECT_EQ(ModeOf(Path("data/people.csv")), 0604u);
    EXPECT_EQ(Listing(Path("data")), std::vector<std::string>{"people.csv"});
    // A new file gets the mode any new file gets: 0666 less the umask.
    for (const char *format : {"csv", "trace"}) {
        const std::string made = Path(std::string("new.") + format);
        // 0666 without the bits of 027 is 0640. An output first made under a temporary name could
        // easily keep tighter permissions; this checks that it does not.
        EXPECT_EQ(Run({"-f", format, "-o", made, table}, "umask 027; ").status, 0);
        EXPECT_EQ(ModeOf(made), 0640u) << format;
    }
    // Through a link that points at no file yet, the file it names is made.
    fs::create_symlink("data/later.csv", Path("later.csv"));
    EXPECT_EQ(Run({"--values", "filter", "-o", Path("later.csv"), table}).status, 0);
    EXPECT_TRUE(fs::is_symlink(Path("later.csv")));
    EXPECT_EQ(ReadFile(Path("data/later.csv")), Golden("people.csv"));
}

// An output is made beside its target first: in a folder that is not
// writable it cannot be, even where the old file is, and the message names
// the folder. (root may write anywhere: the run is then nobody's.)
TEST_F(Dbfconv, AnOutputInAFolderThatIsNotWritableNamesTheFolder) {
    if (::geteuid() == 0 && std::system("command -v runuser >/dev/null") != 0) GTEST_SKIP() << "no runuser";
    // Permissions do not hold root back, so under root the conversion is run as another user. The
    // shell opens .stdout and .stderr before runuser starts, and therefore still may write them.
    const std::string as = ::geteuid() == 0 ? "runuser -u nobody -- " : "";
    const std::string table = Table("t.dbf", Mixed());
    fs::create_directories(dir_ / "ro");
    WriteFile(dir_ / "ro" / "t.csv", "the old output\n");
    // The file becomes 0666 and the folder, below, 0555: the file could be written in place, but
    // no new name can be made beside it. That is the situation the message has to explain.
    fs::permissions(dir_ / "ro" / "t.csv", fs::perms::all & ~(fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec));
    fs::permissions(dir_ / "ro", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    const std::string output = (dir_ / "ro" / "t.csv").string();
    const Result r = Run({"-o", output, table}, as);
#if DBFCONV_WITH_SQLITE
    const std::string db = (dir_ / "ro" / "new.sqlite").string();
    const Result sqlite = Run({"-f", "sqlite", "-o", db, table}, as);
    EXPECT_EQ(sqlite.status, 1);
    EXPECT_NE(sqlite.err.find("cannot create the database " + db + ": its folder " + (dir_ / "ro").string() +
                              " is not writable (Permission denied)"),
              std::string::npos)
        << sqlite.err;
#endif
    // Write permission comes back before the remaining checks, so that the folder can be listed
    // and later removed. The checks above are EXPECTs, which carry on after a failure, so this
    // line is reached even then.
    fs::permissions(dir_ / "ro", fs::perms::owner_all);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot create " + output + ": its folder " + (dir_ / "ro").string() +
                         " is not writable (Permission denied)"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(ReadFile(dir_ / "ro" / "t.csv"), "the old output\n");
    EXPECT_EQ(Listing(dir_ / "ro"), std::vector<std::string>{"t.csv"});
}

TEST_F(Dbfconv, ADeviceOutputIsWrittenDirectlyAndNeverRemoved) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    for (const char *format : {"csv", "tsv", "jsonl", "table", "trace"}) {
        SCOPED_TRACE(format);
        const Result r = Run({"-f", format, "-o", "/dev/full", Sample("people.dbf")});
        // Writing to /dev/full fails with "No space left on device". The usual way, a temporary
        // file that then takes the target's name, would put an ordinary file in the device's
        // place, hence the check that it is still a character device.
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("people.dbf: cannot write the output: No space left on device"), std::string::npos)
            << r.err;
        ASSERT_TRUE(fs::is_character_file("/dev/full")) << "dbfconv removed /dev/full";
    }
    EXPECT_EQ(Run({"-o", "/dev/null", Sample("people.dbf")}).status, 0);
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

#if DBFCONV_WITH_SQLITE
// The first column of the first row the query gives, as text.
std::string QueryOne(const std::string &db, const std::string &sql) {
    // Asks through the library and not the sqlite3 program, so the tests that use it also run
    // where that program is missing. An error at any step gives the empty string, which then fails
    // the caller's comparison.
    sqlite3 *connection = nullptr;
    std::string value;
    // Opened for reading only: a database that does not exist is an error here, where a plain open
    // would create it and spoil a later check of the folder.
    if (sqlite3_open_v2(db.c_str(), &connection, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(connection, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            value = reinterpret_cast<const char *>(sqlite3_column_text(statement, 0));
        }
        sqlite3_finalize(statement);
    }
    // SQLite wants the connection closed even when opening it failed, and finalize accepts a
    // statement that was never prepared, so both calls need no condition.
    sqlite3_close(connection);
    return value;
}

TEST_F(Dbfconv, SqliteTableNamedByTheTableOption) {
    const std::string db = Path("named.sqlite");
    const std::string table = Table("people.dbf", Mixed());
    const Result r = Run({"-f", "sqlite", "--table", "Staff \"2024\"", "-o", db, table});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(QueryOne(db, "SELECT group_concat(name) FROM sqlite_master WHERE type = 'table'"), "Staff \"2024\"");
    // Two tables of one name in one database.
    const Result both = Run({"-f", "sqlite", "--table", "t", "-o", db, table, Table("other.dbf", Mixed())});
    EXPECT_EQ(both.status, 2);
    EXPECT_NE(both.err.find("would both write the table t of " + db), std::string::npos) << both.err;
}

TEST_F(Dbfconv, SqliteTableNamesAreComparedAsSqliteComparesThem) {
    // SQLite folds the case of ASCII letters only: É and é name two tables.
    struct Case {
        const char *first, *second;
        int status;
    } cases[] = {
        {"x.dbf", "X.DBF", 2},
        {"Shop.dbf", "sub/sHOP.dbf", 2},
        {"\xC3\x89t\xC3\xA9.dbf", "\xC3\xA9t\xC3\xA9.dbf", 0},
    };
    fs::create_directories(Path("sub"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.first);
        const std::string db = Path("one.sqlite");
        // Each case starts without a database, so the check that none exists is about this case's
        // run.
        fs::remove(db);
        // The files differ in name or folder, so both can exist, while the table names made from
        // them may be equal. x and X are one name to SQLite, and the refusal names both files. The
        // accented capital and small letter are two names, and both tables must be in the
        // database.
        const std::string first = Table(c.first, Mixed()), second = Table(c.second, Mixed());
        for (const char *jobs : {"1", "2"}) {
            const Result r = Run({"-f", "sqlite", "-j", jobs, "-o", db, first, second});
            EXPECT_EQ(r.status, c.status) << r.err;
            if (c.status == 2) {
                EXPECT_NE(r.err.find(second + " and " + first + " would both write the table"), std::string::npos)
                    << r.err;
                EXPECT_FALSE(fs::exists(db)) << "nothing is written";
            } else {
                EXPECT_EQ(QueryOne(db, "SELECT count(*) FROM sqlite_master WHERE type = 'table'"), "2");
            }
        }
    }
}

TEST_F(Dbfconv, SqliteWaitsForAnotherProgramsLockOnlyAsLongAsItIsTold) {
    const std::string db = Path("shop.sqlite");
    ASSERT_EQ(Run({"-f", "sqlite", "-o", db, Sample("people.dbf")}).status, 0);
    sqlite3 *other = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock at once, without changing anything. While it is held,
    // another connection may read the database but not write it, which is the state of a program
    // in the middle of an update.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    struct Case {
        const char *seconds;
        const char *gaveUp;
        bool saysItWaits;
    } cases[] = {
        {"1", "is locked by another program; gave up waiting after 1 s (--busy-timeout)", true},
        {"0", "is locked by another program (--busy-timeout 0: no waiting)", false},
    };
    // With one second to wait the program says that it is waiting and gives up later; with zero it
    // gives up at once and must not announce a wait.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.seconds);
        const Result r = Run({"-f", "sqlite", "-o", db, "--busy-timeout", c.seconds, Sample("inventory.dbf")});
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("inventory.dbf: SQLite: " + db + " " + c.gaveUp), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find(db + ": waiting for a lock held by another program") != std::string::npos,
                  c.saysItWaits)
            << r.err;
    }
    // The lock goes back before the database is looked at again and before the next part, which
    // needs to write to it.
    EXPECT_EQ(sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    EXPECT_EQ(QueryOne(db, "SELECT count(*) FROM people"), "5") << "the database is as it was";
    EXPECT_EQ(QueryOne(db, "SELECT count(*) FROM sqlite_master WHERE name = 'inventory'"), "0");

    // The conversions of one run take the database in turn without the busy
    // timeout: several large tables at once, none allowed to wait for a lock.
    std::vector<std::string> args = {"-f", "sqlite", "-o", db, "--busy-timeout", "0", "-j", "8"};
    for (int i = 0; i < 8; ++i) args.push_back(Table("large" + std::to_string(i) + ".dbf", Large()));
    const Result r = Run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(QueryOne(db, "SELECT count(*) FROM large7"), "300");
    EXPECT_NE(Run({"--help"}).out.find("--busy-timeout SECONDS"), std::string::npos);
}

// Numbered rows, some deleted: what a table in ranges must keep in order.
hostkit::Table Numbered(int rows) {
    // The tests built on this know its numbers. Of 3000 rows, 231 are deleted by k % 13 == 5 and
    // 59 by lying between 700 and 760, and 5 are in both sets, so 285 are deleted and 2715 live.
    // The 59 in a row leave several small ranges without any row.
    hostkit::Table t;
    t.Field("ID", 'N', 6).Field("AMOUNT", 'N', 10, 2).Field("NAME", 'C', 12).Field("WHEN", 'D', 8);
    for (int k = 1; k <= rows; ++k) {
        // Odd numbers get 15 January and even ones 15 December, and each multiple of 11 a blank
        // date. AMOUNT for record 2 is 2.2, and for record 1250 it is 250.50.
        t.Row({std::to_string(k), std::to_string(k % 1000) + "." + std::to_string(k % 100), "row " + std::to_string(k),
               k % 11 == 0 ? "" : "2024" + std::string(k % 2 ? "01" : "12") + "15"});
        if (k % 13 == 5 || (k > 700 && k < 760)) t.Deleted();
    }
    return t;
}

// A conversion ended at any moment, by a signal or the file size limit:
// beside the target there is nothing, and the target is the old file or the
// whole new output.
TEST_F(Dbfconv, AConversionEndedAtAnyMomentLeavesNothingBesideItsTarget) {
    const std::string table = Table("big.dbf", Numbered(150000));
    // The time of one undisturbed run is the scale for the waits below, so the signals fall within
    // the conversion on slow and fast machines alike.
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(Run({"-q", "-o", Path("whole.csv"), table}).status, 0);
    const auto took = std::chrono::steady_clock::now() - started;
    const std::string whole = ReadFile(Path("whole.csv"));
    const fs::path out = dir_ / "out";
    // Seeded from the test framework, so a run with the same framework seed draws the same
    // sequence of waits.
    std::mt19937 random(static_cast<unsigned>(::testing::UnitTest::GetInstance()->random_seed()));
    const std::string old = "the old output\n";
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
        for (int trial = 0; trial < 6; ++trial) {
            SCOPED_TRACE("signal " + std::to_string(signal) + ", trial " + std::to_string(trial));
            fs::remove_all(out);
            fs::create_directories(out);
            // Trials alternate between a folder that is empty and one with an earlier output, as
            // the rule differs: with an old file, something must always be left.
            const bool hadOld = trial % 2 == 1;
            if (hadOld) WriteFile(out / "t.csv", old);
            // Thanks to exec the id belongs to dbfconv. Otherwise the signal would end the shell,
            // and the conversion would carry on unnoticed while the folder is being checked.
            const pid_t child = Start("exec " + Command({"-q", "-j", "2", "-o", (out / "t.csv").string(), table}));
            // The wait is between 5 and 110 percent of a full run, so some signals arrive early,
            // some during the final rename and some after the end. The checks below therefore
            // accept either outcome.
            std::this_thread::sleep_for(took * std::uniform_real_distribution<double>(0.05, 1.1)(random));
            ::kill(child, signal);
            int raw = 0;
            ASSERT_EQ(::waitpid(child, &raw, 0), child);
            const std::vector<std::string> left = Listing(out);
            if (left.empty()) {
                EXPECT_FALSE(hadOld) << "the old output was removed";
                continue;
            }
            EXPECT_EQ(left, std::vector<std::string>{"t.csv"});
            const std::string now = ReadFile(out / "t.csv");
            // Either the complete new output or, where there was one, the old file; a partial file
            // is neither. Only the size is printed, as the text is several megabytes.
            EXPECT_TRUE(now == whole || (hadOld && now == old)) << now.size() << " bytes";
        }
    }
    // Past the file size limit: SIGXFSZ ends it.
    fs::remove_all(out);
    fs::create_directories(out);
    // Here the signal for the limit is not ignored, unlike in the tests that start with trap, so
    // it can end the program in the middle of a write. The target did not exist before, and the
    // folder must be empty afterwards.
    const Result r = Run({"-o", (out / "t.csv").string(), table}, "ulimit -f 200; ");
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(Listing(out), std::vector<std::string>{});
}

TEST_F(Dbfconv, SqliteRowsInParallelRangesAreInTheTablesOrder) {
    if (std::string(SQLITE3_PATH).empty()) GTEST_SKIP() << "the sqlite3 program is not installed";
    const std::string large = Table("large.dbf", Numbered(3000));
    for (const std::string &t : {Table("mixed.dbf", Mixed()), large, Sample("inventory.dbf")}) {
        for (const char *values : {"typed", "filter"}) {
            // Converts into a new database and returns its whole content as SQL text. The table is
            // renamed to t first, so that dumps do not differ by the table's name, and the
            // database's own name is not part of a dump.
            auto dump = [&](const std::string &name, std::vector<std::string> args) {
                const std::string db = Path(name + ".sqlite");
                fs::remove(db);
                args.insert(args.end(), {"--values", values, "-f", "sqlite", "-o", db, t});
                const Result r = Run(args);
                EXPECT_EQ(r.status, 0) << r.err;
                // Without its name, the table's rows in their order, and its types.
                Query(db, "ALTER TABLE \"" + fs::path(t).stem().string() + "\" RENAME TO t");
                return Query(db, ".dump");
            };
            const std::string sequential = dump("one", {"-j", "1"});
            // Guards the comparison: an error message or an empty dump would otherwise match
            // another of the same kind.
            ASSERT_NE(sequential.find("INSERT INTO t VALUES"), std::string::npos) << sequential;
            for (const std::vector<std::string> &args : std::vector<std::vector<std::string>>{
                     {"-j", "4", "--range-records", "1"},
                     {"-j", "3", "--range-records", "7", "--stop-every", "2"},
                     {"-j", "8", "--range-records", "50"},
                     {"-j", "4"}}) {
                SCOPED_TRACE(t + " " + values + " " + args[1] + " " + (args.size() > 2 ? args[3] : ""));
                EXPECT_EQ(dump("ranges", args), sequential);
            }
        }
    }
    // Typed numbers are integers and reals, dates text, in record order.
    const std::string db = Path("large.sqlite");
    ASSERT_EQ(Run({"-j", "4", "--range-records", "64", "-f", "sqlite", "-o", db, large}).status, 0);
    // The sum of the live IDs is 4501500, the sum of 1 to 3000, less 385905 for the deleted ones:
    // 4115595. The join sets each row against the next and counts the pairs out of order, which
    // must be 0.
    EXPECT_EQ(Query(db, "SELECT count(*), sum(ID), group_concat(DISTINCT typeof(ID)), group_concat(DISTINCT typeof(\"WHEN\")) "
                        "FROM large; SELECT count(*) FROM large a JOIN large b ON b.rowid = a.rowid + 1 "
                        "WHERE b.ID <= a.ID; SELECT AMOUNT, typeof(AMOUNT) FROM large WHERE ID IN (2, 1250)"),
              "2715|4115595|integer|text,null\n0\n2.2|real\n250.5|real\n");
}

// Three steps on one database: the empty table with its declared types, the rows appended to it,
// and the schema run again, which replaces the filled table by an empty one.
TEST_F(Dbfconv, SqliteSchemaCreatesTheTableWithoutItsRows) {
    if (std::string(SQLITE3_PATH).empty()) GTEST_SKIP() << "the sqlite3 program is not installed";
    const std::string db = Path("shop.sqlite");
    hostkit::Table t;
    t.Field("NAME", 'C', 10).Field("AGE", 'N', 3).Field("BORN", 'D', 8);
    const std::string people = Table("people.dbf", t.Row({"Ann", "41", "19830214"}).Row({"Bo", "7", ""}));
    Result r = Run({"-f", "sqlite", "--schema", "-o", db, people});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(Query(db, "SELECT group_concat(name || ' ' || type) FROM pragma_table_info('people'); "
                        "SELECT count(*) FROM people"),
              "NAME TEXT,AGE NUMERIC,BORN DATE\n0\n");
    // Its rows later, into the table as it was made.
    r = Run({"-f", "sqlite", "--append", "-o", db, people});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Query(db, "SELECT group_concat(NAME, ',') FROM people"), "Ann,Bo\n");
    // Again: the table replaced by an empty one, as a conversion replaces it.
    r = Run({"-f", "sqlite", "--schema", "-o", db, people});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Query(db, "SELECT count(*) FROM people"), "0\n");
}

TEST_F(Dbfconv, SqliteReplacesATableAndSaysSoOrAppendsToOneThatMatches) {
    if (std::string(SQLITE3_PATH).empty()) GTEST_SKIP() << "the sqlite3 program is not installed";
    const std::string db = Path("shop.sqlite");
    hostkit::Table shape;
    shape.Field("NAME", 'C', 10).Field("AGE", 'N', 3).Field("BORN", 'D', 8);
    // Row returns the table it was called on, so the two records are added to shape and the result
    // is written in one statement.
    const std::string people = Table("people.dbf", shape.Row({"Ann", "41", "19830214"}).Row({"Bo", "7", ""}));
    const std::string said = db + ": replaced the table people with " + people;
    Result r = Run({"-f", "sqlite", "-o", db, people});
    EXPECT_EQ(r.err, "") << "a new table replaces nothing";
    r = Run({"-f", "sqlite", "-o", db, people});
    EXPECT_EQ(r.status, 0) << r.err;
    // Replacing is announced in one line that names the database, the table and the source file;
    // the first run, which made the table, said nothing, and --quiet silences the note.
    EXPECT_EQ(r.err, "dbfconv: " + said + "\n");
    EXPECT_EQ(Run({"-f", "sqlite", "-o", db, "--quiet", people}).err, "");

    // Appended: the rows after those there, in their order; a missing table
    // is made as usual.
    r = Run({"-f", "sqlite", "-o", db, "--append", "-j", "4", "--range-records", "1", people,
             Sample("inventory.dbf")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("replaced"), std::string::npos) << r.err;
    EXPECT_EQ(Query(db, "SELECT group_concat(NAME || ' ' || AGE || ' ' || typeof(BORN), '|') FROM people"),
              "Ann 41 text|Bo 7 null|Ann 41 text|Bo 7 null\n");
    EXPECT_EQ(Query(db, "SELECT count(*) FROM inventory"), "4\n");

    // Columns that do not match: the database as it was, and the difference named.
    hostkit::Table renamed;
    renamed.Field("name", 'C', 10).Field("YEARS", 'N', 3).Field("BORN", 'D', 8);
    // Each of these is written as people.dbf in a folder of its own, so the file's name still
    // leads to the existing table people and the columns are compared.
    hostkit::Table fewer;
    fewer.Field("NAME", 'C', 10);
    hostkit::Table more = shape;
    more.Field("CITY", 'C', 10);
    for (const char *folder : {"renamed", "fewer", "more"}) fs::create_directories(Path(folder));
    const std::string bytes = ReadFile(db);
    struct Case {
        const char *name;
        std::vector<std::string> args;
        const char *difference;
    } cases[] = {
        {"a column of another name", {Table("renamed/people.dbf", renamed.Row({"x", "1", ""}))},
         "its column 2 is \"AGE\" NUMERIC, this table's \"YEARS\" NUMERIC"},
        {"values of another form", {"--values", "filter", people},
         "its column 3 is \"BORN\" DATE, this table's \"BORN\" TEXT"},
        {"fewer columns", {Table("fewer/people.dbf", fewer.Row({"x"}))},
         "it has 3 columns, this table 1 (its column 2: \"AGE\" NUMERIC)"},
        {"more columns", {Table("more/people.dbf", more.Row({"x", "1", "", "y"}))},
         "it has 3 columns, this table 4 (column 4: \"CITY\" TEXT)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"-f", "sqlite", "-o", db, "--append"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        r = Run(args);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("SQLite: cannot append to the table people of " + db + ": " + c.difference +
                             "; nothing was added"),
                  std::string::npos)
            << r.err;
        // Compares the bytes of the database file, which is stricter than counting rows: even a
        // change to the schema that was taken back could show.
        EXPECT_EQ(ReadFile(db), bytes);
    }
    // An append that fails part way adds nothing: the database grows past
    // what the file size limit lets it.
    const std::string large = Table("large.dbf", Numbered(3000));
    ASSERT_EQ(Run({"-f", "sqlite", "-o", db, large}).status, 0);
    const std::string before = ReadFile(db);
    // The shell counts the limit in blocks of 512 bytes, so the database may grow by about 10 KB.
    // Appending the same 3000 rows again needs far more, and the write fails part way.
    const std::string limit = std::to_string(before.size() / 512 + 20);
    for (const char *jobs : {"1", "4"}) {
        SCOPED_TRACE(jobs);
        r = Run({"-f", "sqlite", "-o", db, "--append", "-j", jobs, "--range-records", "100", large},
                "trap '' XFSZ; ulimit -f " + limit + "; ");
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(ReadFile(db), before);
    }
    EXPECT_EQ(Run({"--append", people}).status, 2);
}

// The range workers and the one writer of a database (run by the
// ThreadSanitizer build too: its suite's name): rows in order, a writer
// that cannot begin, and one that fails part way, with workers still busy.
using Threads = Dbfconv;
TEST_F(Threads, SqliteRangeWorkersAndTheirWriter) {
    const std::string table = Table("large.dbf", Numbered(3000));
    const std::string db = Path("threads.sqlite");
    const std::vector<std::string> ranges = {"-f", "sqlite", "-j", "4", "--range-records", "16", "-o", db, table};
    Result r = Run(ranges);
    ASSERT_EQ(r.status, 0) << r.err;
    // 2715 rows make 2714 neighbouring pairs, and all of them must ascend. A row in the wrong
    // place would lower the count.
    EXPECT_EQ(QueryOne(db, "SELECT count(*) FROM large a JOIN large b ON b.rowid = a.rowid + 1 WHERE b.ID > a.ID"),
              "2714");
    const std::string before = ReadFile(db);
    // The file size limit fails a write part way.
    r = Run(ranges, "trap '' XFSZ; ulimit -f " + std::to_string(before.size() / 1024) + "; ");
    EXPECT_EQ(r.status, 1) << r.err;
    sqlite3 *other = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    std::vector<std::string> locked = ranges;
    locked.insert(locked.begin(), {"--busy-timeout", "0"});
    r = Run(locked);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("is locked by another program"), std::string::npos) << r.err;
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // After the write that failed part way and the run that could not begin, the file must hold
    // the same bytes as before both.
    EXPECT_EQ(ReadFile(db), before);
}

// A device is no database: refused, and no journal is made beside it. A
// new database is made under a temporary name and takes its own only when a
// table was committed to it: a failed or killed run leaves nothing.
TEST_F(Dbfconv, SqliteRefusesANonRegularFileAndMakesANewDatabaseWholeOrNotAtAll) {
    if (!DBFCONV_WITH_SQLITE || std::string(SQLITE3_PATH).empty()) GTEST_SKIP() << "no SQLite";
    const fs::path out = dir_ / "out";
    fs::create_directories(out);
    const std::string people = Table("people.dbf", hostkit::Table().Field("NAME", 'C', 8).Row({"Ann"}));
    // The name in the folder is a link, but what it leads to is a device, so the test needs no
    // special rights. The listing then shows the link alone, with no journal beside it.
    fs::create_symlink("/dev/null", out / "device");
    Result r = Run({"-f", "sqlite", "-o", (out / "device").string(), people});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot use " + (out / "device").string() +
                         " as a database: it is not a regular file (a device, a pipe or a socket)"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(Listing(out), std::vector<std::string>{"device"});
    fs::remove(out / "device");

    // SQLite has no table without columns: the run fails after it opened
    // the database.
    const std::string none = Table("none.dbf", hostkit::Table());
    r = Run({"-f", "sqlite", "-o", (out / "new.sqlite").string(), none});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(Listing(out), std::vector<std::string>{});
    // One of the two tables fails and the exit status says so. The other was committed, and that
    // is enough for the database to receive its name; with the failing table alone, above, nothing
    // may remain.
    r = Run({"-f", "sqlite", "-o", (out / "new.sqlite").string(), none, people});
    EXPECT_EQ(r.status, 1) << "one table failed";
    EXPECT_EQ(Listing(out), std::vector<std::string>{"new.sqlite"}) << "one was committed";
    EXPECT_EQ(Query((out / "new.sqlite").string(), "SELECT * FROM people"), "Ann\n");
    fs::remove(out / "new.sqlite");

    // Killed at any moment by a signal it can catch.
    const std::string table = Table("big.dbf", Numbered(100000));
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(Run({"-q", "-f", "sqlite", "-o", Path("whole.sqlite"), table}).status, 0);
    const auto took = std::chrono::steady_clock::now() - started;
    const std::string count = Query(Path("whole.sqlite"), "SELECT count(*) FROM big");
    std::mt19937 random(static_cast<unsigned>(::testing::UnitTest::GetInstance()->random_seed()));
    // Only signals that a program can catch are used here. A database under its temporary name has
    // to be removed by the program itself, which SIGKILL would not allow.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        for (int trial = 0; trial < 4; ++trial) {
            SCOPED_TRACE("signal " + std::to_string(signal) + ", trial " + std::to_string(trial));
            fs::remove_all(out);
            fs::create_directories(out);
            const pid_t child = Start("exec " + Command({"-q", "-f", "sqlite", "-o", (out / "t.sqlite").string(), table}));
            std::this_thread::sleep_for(took * std::uniform_real_distribution<double>(0.05, 1.1)(random));
            ::kill(child, signal);
            int raw = 0;
            ASSERT_EQ(::waitpid(child, &raw, 0), child);
            const std::vector<std::string> left = Listing(out);
            // An empty folder means that the signal came before the database got its name. If the
            // name is there, the count must be that of the full run.
            if (left.empty()) continue;
            EXPECT_EQ(left, std::vector<std::string>{"t.sqlite"});
            EXPECT_EQ(Query((out / "t.sqlite").string(), "SELECT count(*) FROM big"), count);
        }
    }
}

TEST_F(Dbfconv, SqliteLoadsADatabaseItCreatesItsWayAndLeavesAnotherAsItIs) {
    const std::string table = Table("large.dbf", Numbered(3000));
    // Made by this run: larger pages, and the ordinary journal afterwards.
    const std::string made = Path("made.sqlite");
    ASSERT_EQ(Run({"-f", "sqlite", "-o", made, table, Sample("people.dbf")}).status, 0);
    // Read back through a new connection, so these are settings kept in the file and not those of
    // the connection that loaded it.
    EXPECT_EQ(QueryOne(made, "PRAGMA page_size"), "16384");
    EXPECT_EQ(QueryOne(made, "PRAGMA journal_mode"), "delete");
    EXPECT_EQ(QueryOne(made, "SELECT count(*) FROM large"), "2715");
    EXPECT_FALSE(fs::exists(made + "-journal"));
    // There before: its pages and its journal mode stay its own.
    struct Case {
        const char *name;
        const char *settings;
        const char *pageSize, *journal;
    } cases[] = {
        {"rollback journal", "PRAGMA page_size = 8192; PRAGMA journal_mode = TRUNCATE;", "8192", "delete"},
        {"write-ahead log", "PRAGMA page_size = 4096; PRAGMA journal_mode = WAL;", "4096", "wal"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string db = Path(std::string(c.name) + ".sqlite");
        sqlite3 *other = nullptr;
        ASSERT_EQ(sqlite3_open(db.c_str(), &other), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(other, (std::string(c.settings) + "CREATE TABLE kept (a)").c_str(), nullptr,
                               nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(other);
        const Result r = Run({"-f", "sqlite", "-j", "4", "-o", db, table});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(QueryOne(db, "PRAGMA page_size"), c.pageSize);
        EXPECT_EQ(QueryOne(db, "PRAGMA journal_mode"), c.journal);
        EXPECT_EQ(QueryOne(db, "SELECT count(*) FROM large"), "2715");
    }
}
#endif

// ---- Tables the filter reads through a view --------------------------------

TEST_F(Dbfconv, AWideHeaderGivesTheFirst400ColumnsOfEveryRow) {
    // 1100 fields: a header of 35233 bytes, which the filter would take as a
    // negative length.
    hostkit::Table t;
    // 32 bytes, 1100 descriptors of 32 and the terminator add up to 35233, more than the 32767 a
    // signed 16-bit number can hold.
    for (int i = 0; i < 1100; ++i) t.Field("F" + std::to_string(i), i % 2 == 0 ? 'C' : 'N', 8);
    std::vector<std::string> expected;
    std::string names;
    for (int i = 0; i < 400; ++i) names += (i == 0 ? "F" : ",F") + std::to_string(i);
    expected.push_back(names);
    for (int row = 0; row < 20; ++row) {
        std::vector<std::string> values;
        std::string line;
        // Each record has values for all 1100 fields, such as 3.399 and 3.400, but the expected
        // line takes those below 400. Since the value names its row and field, a shifted column is
        // seen at once.
        for (int i = 0; i < 1100; ++i) {
            values.push_back(std::to_string(row) + "." + std::to_string(i));
            if (i < 400) line += (i == 0 ? "" : ",") + values.back();
        }
        t.Row(values);
        if (row % 6 == 2) {
            t.Deleted();
        } else {
            expected.push_back(line);
        }
    }
    const std::string table = Table("wide.dbf", t);
    for (const std::vector<std::string> &variant :
         std::vector<std::vector<std::string>>{{"-j", "1"}, {"-j", "4", "--range-records", "3"},
                                               {"-j", "1", "--range-records", "4", "--stop-every", "2"}}) {
        SCOPED_TRACE(variant[1] + (variant.size() > 2 ? " " + variant[3] : ""));
        std::vector<std::string> args = {table};
        args.insert(args.end(), variant.begin(), variant.end());
        const Result r = Run(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, Lines(expected, "\r\n"));
        EXPECT_NE(r.err.find("wide.dbf: warning: the table has 1100 fields; the filter shows the first 400"),
                  std::string::npos)
            << r.err;
    }
}

// Rows of a few fields, written plainly or with padding bytes after the
// fields of each record (the record length says so).
struct PaddedShape {
    // One list of four texts per record, in the order of kFields; Build pads them to their widths.
    std::vector<std::vector<std::string>> rows;
    // Must have as many entries as rows, since Build looks up both by the same index.
    std::vector<bool> deleted;
    std::optional<uint32_t> recordCount;  // other than the rows written

    hostkit::Table Build(uint16_t padding) const {
        // The widths add up to 23, so with the flag a record is 24 bytes before padding. The
        // warning the tests look for and the positions in the trace rest on these numbers.
        static const std::pair<char, uint8_t> kFields[] = {{'N', 4}, {'C', 10}, {'D', 8}, {'L', 1}};
        hostkit::Table t;
        for (size_t i = 0; i < std::size(kFields); ++i) {
            t.Field("F" + std::to_string(i), kFields[i].first, kFields[i].second);
        }
        for (size_t r = 0; r < rows.size(); ++r) {
            std::string bytes;
            for (size_t i = 0; i < std::size(kFields); ++i) bytes += hostkit::Pad(rows[r][i], kFields[i].first, kFields[i].second);
            // The filler is '#' in odd records and blank in even ones. If the padding were taken
            // for a value, the odd rows would show it, while blanks alone would go unnoticed.
            t.RawRow(bytes + std::string(padding, r % 2 ? '#' : ' '));
            if (deleted[r]) t.Deleted();
        }
        if (recordCount) t.RecordCount(*recordCount);
        // Set at the end, when the fields are known: 24 bytes and 300 of padding give records of
        // 324.
        return t.RecordLength(static_cast<uint16_t>(t.NaturalRecordLength() + padding));
    }
};

TEST_F(Dbfconv, AHeaderLengthOneByteOffIsReadWhereTheRecordsStartWithAWarning) {
    hostkit::Table t(0x03);
    t.Field("NAME", 'C', 6).Field("N", 'N', 3).Row({"Ada", "36"}).Row({"Bob", "7"}).Deleted().Row({"Cy", "123"});
    // Two fields make a header of 32 + 2 * 32 + 1 = 97 bytes, and a record is 1 + 6 + 3 = 10. The
    // two altered copies have their records at 98 with a stated length of 97, and at 97 with a
    // stated length of 98.
    const uint16_t natural = t.NaturalHeaderLength();
    // Descriptors ended by 0D 0A, the 0A not counted; a length one past the 0D.
    std::vector<uint8_t> crlf = t.Bytes();
    crlf.insert(crlf.begin() + natural, 0x0A);
    hostkit::Table past = t;
    past.HeaderLength(static_cast<uint16_t>(natural + 1));
    std::vector<uint8_t> pastBytes = past.Bytes();
    pastBytes.erase(pastBytes.begin() + natural);  // the records right after the 0D
    // One wrong flag among right ones: no shift mends it.
    std::vector<uint8_t> odd = t.Bytes();
    // The third record starts at 97 + 2 * 10 = 117. The other flags are right where the header
    // puts them, so moving the start by a byte would make things worse; the flag is reported and
    // the table read as it stands.
    odd[natural + 2 * t.NaturalRecordLength()] = '?';
    const std::string rows = "NAME,N\r\nAda,36\r\nCy,123\r\n";
    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;
        std::string said;    // the warning's words
        std::string filter;  // the filter's values' first row
    } cases[] = {
        {"0D 0A", crlf, "the header gives a length of 97 bytes, but its descriptors' end and every record's deletion "
                        "flag put the records one byte later, at byte 98", " Ada,3"},
        {"one past the 0D", pastBytes, "the header gives a length of 98 bytes, but its descriptors' end and every "
                                       "record's deletion flag put the records one byte earlier, at byte 97", "da,36*"},
    };
    // The rows of the filter's values show what the shift does. Read a byte early, NAME begins
    // with the flag: " Ada", and N loses its last digit: 3. Read a byte late, NAME is "da" and N
    // takes in the next record's flag: 36*.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string table = Table("off.dbf", c.bytes);
        for (const std::vector<std::string> &extra : {std::vector<std::string>{},
                                                      {"-j", "4", "--range-records", "1"}, {"--stop-every", "1"}}) {
            std::vector<std::string> args = extra;
            args.push_back(table);
            const Result r = Run(args);
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.out, rows);
            EXPECT_EQ(r.err, "dbfconv: " + table + ": warning: " + c.said + "; read from there\n");
        }
        // The filter's values are read as the header says: said, not mended.
        const Result filter = Run({"--values", "filter", table});
        EXPECT_NE(filter.out.find("NAME,N\r\n" + c.filter + "\r\n"), std::string::npos) << filter.out;
        EXPECT_NE(filter.err.find(c.said + "; the deletion flag of record 1 is "), std::string::npos) << filter.err;
        EXPECT_NE(filter.err.find("read as the header says"), std::string::npos) << filter.err;
    }
    const Result r = Run({Table("odd.dbf", odd)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "dbfconv: " + Path("odd.dbf") + ": warning: the deletion flag of record 3 is 0x3F, neither a "
                     "blank nor '*' where the header's length (97 bytes) puts it; its values may be misread\n");
    // A table whose flags are all right says nothing.
    EXPECT_EQ(Run({Table("right.dbf", t)}).err, "");
}

TEST_F(Dbfconv, AHeaderPaddedAfterItsTerminatorGivesItsOwnFieldsAndEveryRecord) {
    // Some FoxPro writers leave room after the descriptors' 0x0D, which the
    // filter, counting descriptors by the header length, would read as more
    // fields: it then stopped inside the first record.
    hostkit::Table plain(0xF5);
    plain.Field("NAME", 'C', 8).Field("WHEN", 'D', 8).Field("N", 'N', 4);
    for (int i = 1; i <= 9; ++i) {
        plain.Row({"row " + std::to_string(i), "2024010" + std::to_string(i), std::to_string(i)});
        if (i == 1 || i == 5) plain.Deleted();
    }
    std::vector<uint8_t> padded = plain.Bytes();
    const uint16_t natural = plain.NaturalHeaderLength();
    // 263 zero bytes go between the terminator and the records, and the header length is raised to
    // match: 129 + 263 = 392, which is 0x0188, so byte 8 gets 0x88 and byte 9 gets 0x01.
    padded.insert(padded.begin() + natural, 263, 0);
    const uint16_t longer = static_cast<uint16_t>(natural + 263);
    padded[8] = static_cast<uint8_t>(longer);
    padded[9] = static_cast<uint8_t>(longer >> 8);
    const std::string original = Table("plain.dbf", plain);
    const std::string table = Table("padded.dbf", padded);
    for (const std::vector<std::string> &options :
         {std::vector<std::string>{"-j", "1"}, {"-j", "4", "--range-records", "2"}, {"--values", "filter"}}) {
        std::vector<std::string> args = options;
        args.push_back(table);
        const Result r = Run(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        // Each set of options is run on the unpadded table too and gives the expectation, so the
        // padding must make no difference in any of the three ways.
        args.back() = original;
        EXPECT_EQ(r.out, Run(args).out);
    }
    // A table python3-dbf wrote so (tests/data/SOURCES.md): four records, five fields.
    const Result real = Run({"-f", "jsonl", std::string(TEST_DATA_DIR) + "/pydbf_fox2.dbf"});
    EXPECT_EQ(real.status, 0) << real.err;
    EXPECT_EQ(std::count(real.out.begin(), real.out.end(), '\n'), 4);
    EXPECT_EQ(real.out.find("FIELD"), std::string::npos) << real.out;
    EXPECT_NE(real.out.find("\"NAME\":\"Zo\u00EB\""), std::string::npos) << real.out;
}

TEST_F(Dbfconv, RecordsLongerThanTheirFieldsGiveEveryRecord) {
    PaddedShape mixed;
    for (int r = 0; r < 23; ++r) {
        mixed.rows.push_back({std::to_string(r), r % 5 == 0 ? "" : "row, " + std::to_string(r),
                              "2024010" + std::to_string(r % 9 + 1), r % 2 ? "T" : "n"});
        // Four of the 23 records are deleted, which leaves 19 live: the first, two in a row and
        // the last.
        mixed.deleted.push_back(r == 0 || r == 9 || r == 10 || r == 22);
    }
    PaddedShape none = mixed;  // every record deleted
    none.deleted.assign(none.rows.size(), true);
    PaddedShape beyond = mixed;  // leading deleted records make the filter read past the count
    beyond.deleted = std::vector<bool>(beyond.rows.size(), false);
    // The header announces 10 records though 23 are written. With the first three deleted, the
    // filter goes on past the tenth; the joined ranges must follow it there just as one run does.
    beyond.deleted[0] = beyond.deleted[1] = beyond.deleted[2] = true;
    beyond.recordCount = 10;
    struct Case {
        const char *name;
        const PaddedShape &shape;
        uint16_t padding;  // 1 byte; one filler; two fillers (255 and 45 bytes)
    } cases[] = {{"mixed", mixed, 1}, {"mixed", mixed, 255}, {"mixed", mixed, 300},
                 {"all deleted", none, 300}, {"past the count", beyond, 300}};
    // The plain table is the same shape without padding. For the formats with values it is the
    // expectation; for the trace, where the padding shows as extra columns, the run in one range
    // is.
    for (const Case &c : cases) {
        const std::string plain = Table("plain.dbf", c.shape.Build(0));
        const std::string table = Table("padded.dbf", c.shape.Build(c.padding));
        for (const char *format : {"csv", "jsonl", "table", "trace"}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(c.padding) + " bytes of padding, " + format);
            const Result sequential = Run({"-j", "1", "-f", format, table});
            ASSERT_EQ(sequential.status, 0) << sequential.err;
            EXPECT_NE(sequential.err.find("warning: the field lengths add up to 23 bytes"), std::string::npos)
                << sequential.err;
            if (std::string(format) == "trace") {
                // The filter's calls as they are: the fillers are columns to it.
                const std::string filler = std::to_string(std::min<int>(c.padding, 255));
                EXPECT_NE(sequential.out.find("FieldDef " + filler + " 11 0 0 13 1 \"\"\n"), std::string::npos);
            } else {
                EXPECT_EQ(sequential.out, Run({"-f", format, plain}).out) << "as the table without padding";
            }
            for (const std::vector<std::string> &variant :
                 std::vector<std::vector<std::string>>{{"-j", "4", "--range-records", "2"},
                                                       {"-j", "3", "--range-records", "5", "--stop-every", "2"},
                                                       {"-j", "1", "--range-records", "3"}}) {
                SCOPED_TRACE("-j " + variant[1] + " --range-records " + variant[3]);
                std::vector<std::string> args = {"-f", format, table};
                args.insert(args.end(), variant.begin(), variant.end());
                const Result r = Run(args);
                EXPECT_EQ(r.status, 0) << r.err;
                EXPECT_EQ(r.out, sequential.out);
            }
        }
    }
    // Breaks at the table's own positions: record 1 is the first live one.
    const Result trace = Run({"-f", "trace", Table("padded.dbf", mixed.Build(300))});
    // The header is 32 + 4 * 32 + 1 = 161 bytes. Record 0 is deleted, so the first row is record 1
    // at 161 + 324, and its break gives the place after the flag, 486. The view used for reading
    // must not show its own positions.
    EXPECT_NE(trace.out.find("FieldText \"(Binary Data)\"\nBreak 5 " + std::to_string(161 + 324 + 1) + "\n"),
              std::string::npos);
#if DBFCONV_WITH_SQLITE
    if (std::string(SQLITE3_PATH).empty()) GTEST_SKIP() << "the sqlite3 program is not installed";
    ASSERT_EQ(Run({"-f", "sqlite", "-o", Path("plain.sqlite"), Table("plain.dbf", mixed.Build(0))}).status, 0);
    const std::string dump = "SELECT * FROM pragma_table_info('t'); SELECT * FROM t;";
    const std::string expected = Query(Path("plain.sqlite"), "ALTER TABLE plain RENAME TO t; " + dump);
    EXPECT_EQ(std::count(expected.begin(), expected.end(), '\n'), 4 + 19);
    // In windows of three records, one after another: one table all the same.
    const std::string table = Table("padded.dbf", mixed.Build(300));
    // 100 records hold the table in one window, 3 split it into eight that are written one after
    // another. The table must be created once and receive all the rows.
    for (const char *per : {"100", "3"}) {
        const std::string db = Path(std::string("padded") + per + ".sqlite");
        const Result r = Run({"-f", "sqlite", "-o", db, "--range-records", per, table});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(Query(db, "ALTER TABLE padded RENAME TO t; " + dump), expected) << "windows of " << per;
    }
#endif
}

TEST_F(Dbfconv, ARangeTheFilterEndsInEndsTheTable) {
    // A date field of 12 bytes: the filter stops inside the first record.
    hostkit::Table t;
    t.Field("ID", 'N', 4).Field("WHEN", 'D', 12);
    for (int r = 0; r < 20; ++r) t.Row({std::to_string(r), "20240101"});
    const std::string table = Table("date.dbf", t);
    // With ranges of three records the later ranges could be converted, but a run in one range
    // ends inside record 0. The output of the ranges must stop there too, or -j would change the
    // result.
    for (const char *format : {"csv", "trace"}) {
        const Result sequential = Run({"-j", "1", "-f", format, table});
        ASSERT_EQ(sequential.status, 0) << sequential.err;
        if (std::string(format) == "csv") {
            EXPECT_EQ(sequential.out, "ID,WHEN\r\n0,\r\n");
        }
        const Result ranges = Run({"-j", "4", "--range-records", "3", "-f", format, table});
        EXPECT_EQ(ranges.status, 0) << ranges.err;
        EXPECT_EQ(ranges.out, sequential.out) << format;
    }
#if DBFCONV_WITH_SQLITE
    // A database gets the rows the filter gave, and they are committed.
    for (const char *jobs : {"1", "4"}) {
        const std::string db = Path(std::string("date") + jobs + ".sqlite");
        const Result r = Run({"-j", jobs, "--range-records", "3", "-f", "sqlite", "-o", db, table});
        EXPECT_EQ(r.status, 0) << r.err;
        // Joins the count and the ID in one text, as QueryOne returns a single column: one row,
        // whose ID is 0.
        EXPECT_EQ(QueryOne(db, "SELECT count(*) || ' ' || ID FROM date"), "1 0") << jobs;
    }
#endif
}

TEST_F(Dbfconv, TypedValuesComeFromTheRecordsTheFilterReadsWhereverThoseLie) {
    // Fields 2 bytes longer than the 7-byte records: every record is read at
    // its own place, the character field cut to the one byte left of it, and
    // the typed values are those records' bytes (the second record's number
    // blank, its logical '-'; the third's number "cd2 ", not a number).
    hostkit::Table t;
    t.Field("N", 'N', 4).Field("L", 'L', 1).Field("C", 'C', 3).RecordLength(7).RecordCount(3).EofMarker(false);
    std::vector<uint8_t> bytes = t.Bytes();
    // Cut into records of 7 the bytes are "     Ta", "     -5" and "fcd2  x". Each is a flag, four
    // bytes of N, one of L and the single byte left for C. The third flag is f, which is not the
    // deletion mark, so the record is live and its N is "cd2 ". The bytes after that belong to no
    // record.
    const std::string records = "     Ta  "
                                "   -5fcd2"
                                "  x1 ?ef3";
    bytes.insert(bytes.end(), records.begin(), records.end());
    const std::string table = Table("past.dbf", bytes);
    const Result csv = Run({"-q", table});
    EXPECT_EQ(csv.status, 0) << csv.err;
    EXPECT_EQ(csv.out, Lines({"N,L,C", ",true,a", ",,5", "cd2,,x"}, "\r\n"));
    const Result jsonl = Run({"-q", "-f", "jsonl", table});
    EXPECT_EQ(jsonl.out, Lines({R"({"N":null,"L":true,"C":"a"})", R"({"N":null,"L":null,"C":"5"})",
                                R"({"N":null,"L":null,"C":"x"})"}));
    // The one value that did not decode is counted once.
    const Result told = Run({"-f", "tsv", "-o", Path("past.tsv"), table});
    EXPECT_NE(told.err.find("1 value"), std::string::npos) << told.err;
}

TEST_F(Dbfconv, TypedValuesAreTheRecordsOwnWhereverTheReadAheadBlockEnds) {
    // 740 KB of records: the file object's read-ahead block, which typed
    // values are taken from, ends inside records and is refilled while the
    // filter is inside one, between its typed fields.
    const int rows = 20000;
    // A record has 1 + 6 + 10 + 12 + 8 = 37 bytes, so 20000 take 740000. As 37 divides no power of
    // two, the ends of blocks fall at ever different places in a record.
    const std::string table = Table("numbered.dbf", Numbered(rows).Bytes());
    std::vector<std::string> expected = {"ID,AMOUNT,NAME,WHEN"};
    for (int k = 1; k <= rows; ++k) {
        // The same rule for deleted records as in Numbered; the two must be changed together.
        if (k % 13 == 5 || (k > 700 && k < 760)) continue;
        expected.push_back(std::to_string(k) + "," + std::to_string(k % 1000) + "." + std::to_string(k % 100) +
                           ",row " + std::to_string(k) + "," +
                           (k % 11 == 0 ? "" : "2024-" + std::string(k % 2 ? "01" : "12") + "-15"));
    }
    // Straight into the output block, with columns chosen (each record
    // written again at its break), and in ranges.
    for (const std::vector<std::string> &options :
         {std::vector<std::string>{}, {"--columns", "ID,AMOUNT,NAME,WHEN"}, {"-j", "3", "--range-records", "7000"}}) {
        std::vector<std::string> argv = {"-q", table};
        argv.insert(argv.end(), options.begin(), options.end());
        const Result csv = Run(argv);
        EXPECT_EQ(csv.status, 0) << csv.err;
        EXPECT_EQ(csv.out, Lines(expected, "\r\n")) << (options.empty() ? "" : options[0]);
    }
}

// Fields that add up to more than the record less its flag: each record is
// read at its own place, the field the record ends in cut to its bytes, the
// fields past the end empty; the same rows at every -j, deleted records left
// out.
TEST_F(Dbfconv, FieldsLongerThanTheirRecordsAreReadAtEachRecordsPlace) {
    struct Case {
        const char *name;
        uint8_t version;
        hostkit::TableLayout layout;
    } cases[] = {{"plain", 0x03, hostkit::TableLayout::Plain},
                 {"visual foxpro", 0x30, hostkit::TableLayout::VisualFoxPro},
                 {"dbase 7", 0x04, hostkit::TableLayout::Dbase7}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // C20 N10 D8 L1 in records of 35 bytes: the date cut to 4 bytes (its
        // year), the logical wholly past the end.
        hostkit::Table t(c.version);
        t.Layout(c.layout).Field("NAME", 'C', 20).Field("N", 'N', 10).Field("WHEN", 'D', 8).Field("OK", 'L', 1);
        // The fields and the flag need 1 + 20 + 10 + 8 + 1 = 40 bytes. In 35 there is room for
        // NAME, N and four bytes of WHEN, and OK lies past the end.
        t.RecordLength(35);
        std::string expected = "NAME,N,WHEN,OK\r\n";
        for (int i = 0; i < 40; ++i) {
            const std::string name = "row " + std::to_string(i);
            t.RawRow(hostkit::Pad(name, 'C', 20) + hostkit::Pad(std::to_string(i * 7), 'N', 10) + "2024");
            // Records 4, 13, 22 and 31 are deleted, which leaves the 36 rows counted for JSON
            // below.
            if (i % 9 == 4) {
                t.Deleted();
            } else {
                expected += name + "," + std::to_string(i * 7) + ",2024,\r\n";
            }
        }
        const std::string table = Table("long.dbf", t);
        for (const std::vector<std::string> &variant :
             std::vector<std::vector<std::string>>{{"-j", "1"},
                                                   {"-j", "4", "--range-records", "3"},
                                                   {"-j", "3", "--range-records", "5", "--stop-every", "2"},
                                                   {"-j", "1", "--range-records", "7"}}) {
            SCOPED_TRACE(variant[1] + (variant.size() > 2 ? " " + variant[3] : ""));
            std::vector<std::string> args = {table};
            args.insert(args.end(), variant.begin(), variant.end());
            const Result r = Run(args);
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.out, expected);
            const std::string warning =
                "long.dbf: warning: the fields and the deletion flag add up to 40 bytes, but the header gives "
                "records of 35 bytes; each record is read at its own place, the field WHEN cut to the 4 bytes of "
                "its 8 that the record holds, and 1 field wholly past the record's end (OK) left empty\n";
            // The second line is about WHEN: its remaining text, 2024, is no date, so those values
            // are reported as well and written as the stored text.
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;  // and the date not decoded
            EXPECT_NE(r.err.find(warning), std::string::npos) << r.err;
            args.insert(args.begin(), {"-f", "jsonl", "--values", "filter"});
            const Result filter = Run(args);
            EXPECT_EQ(filter.status, 0) << filter.err;
            EXPECT_EQ(std::count(filter.out.begin(), filter.out.end(), '\n'), 36);
            EXPECT_NE(filter.out.find("{\"NAME\":\"row 39\",\"N\":273,\"WHEN\":\"  /  /24\",\"OK\":null}\n"), std::string::npos)
                << filter.out;
        }
    }
}

TEST_F(Dbfconv, FieldsLongerThanTheirRecordsPastTheFiltersReachAreRefused) {
    // Records of 5 bytes up to 2.5 GB, a sparse file: each record the filter
    // reads would start where the one before ended, in no window's place.
    hostkit::Table t;
    t.Field("A", 'C', 9).RecordLength(5).RecordCount(500000000).EofMarker(false);
    const std::string table = Table("long.dbf", t);
    // Extends the file without writing its contents: 65 + 5 * 500000000 is 2500000065 bytes,
    // beyond the 2147483648 of 2 GiB, but on a file system with sparse files it takes up next to
    // no space.
    fs::resize_file(table, 65 + 5ull * 500000000);
    const Result r = Run({table});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("long.dbf: the table's records reach past the 2 GiB the filter reads, and its fields (9 "
                         "bytes) are longer than its records (5 bytes less the flag)"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.out, "");
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// One compiler states its sanitizers by predefined macros, another through __has_feature. That
// test stands in an #if of its own, because a compiler without __has_feature could not parse it in
// the same condition.
#define DBFCONV_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define DBFCONV_TEST_SANITIZED 1
#endif
#endif

TEST_F(Dbfconv, ALargeReaderBufferIsNotFilledForEachRange) {
#if defined(DBFCONV_TEST_SANITIZED)
    GTEST_SKIP() << "a sanitizer's own memory hides the buffers'";
#endif
    // 16 MB of records, 8 jobs, a 64 MiB buffer asked for: each range's
    // reader would read up to the table's end into its buffer.
    hostkit::Table shape;
    shape.Field("ID", 'N', 8).Field("TEXT", 'C', 91).RecordCount(160000).EofMarker(false);
    std::vector<uint8_t> bytes = shape.Bytes();
    for (int r = 0; r < 160000; ++r) {
        // A blank flag, 8 and 91 bytes make records of 100, so 160000 of them take 16 MB.
        const std::string record = " " + hostkit::Pad(std::to_string(r), 'N', 8) + hostkit::Pad("text", 'C', 91);
        bytes.insert(bytes.end(), record.begin(), record.end());
    }
    const std::string table = Table("big.dbf", bytes);
    const Result r = Run({"-j", "8", "--buffer-kb", "65536", "-o", Path("big.csv"), table});
    ASSERT_EQ(r.status, 0) << r.err;
    struct rusage usage {};
    // RUSAGE_CHILDREN gives the largest peak among all children waited for so far, so other
    // conversions run earlier in the same process count as well and must also stay under the
    // limit. On Linux the value is in kilobytes.
    ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &usage), 0);
    EXPECT_LT(usage.ru_maxrss, 48 * 1024) << "peak KB; 8 buffers of the table would be over 100 MB";
    EXPECT_EQ(ReadFile(Path("big.csv")), Run({"-j", "1", table}).out);
}

// ---- Samples and --info ---------------------------------------------------------

TEST_F(Dbfconv, SamplesAreWhatTheGeneratorWrites) {
    const std::string command = Quote(MAKE_SAMPLES_PATH) + " " + Quote(Path("samples"));
    // The committed samples must stay equal to the generator's output byte for byte, the .cpg
    // included, or the golden files and the tests would speak of different tables.
    ASSERT_EQ(std::system(command.c_str()), 0);
    for (const char *name : {"people.dbf", "inventory.dbf", "japanese.dbf", "japanese.cpg"}) {
        EXPECT_EQ(ReadFile(Path(std::string("samples/") + name)), ReadFile(Sample(name)))
            << name << " differs: regenerate samples/ with the `samples` build target";
    }
}

TEST_F(Dbfconv, InfoShowsTheTableAndTheLibraryOnlyWhenAsked) {
    const std::string memo = "  memo file          " + Sample("people.dbt") + " (dBase III layout, blocks of 512 bytes)\n";
    const char *table[] = {"  type name          DBase III\n", "  version byte       0x83 (dBase III with memo)\n",
                           "  record count       6\n", "  records present    6 (1 deleted)\n",
                           "  encoding           CP1252, from language driver 0x03\n", memo.c_str(),
                           "      8  NOTES       M     10  0\n"};
    // These lines come from the filter library's own answers, the last one an item shown as a bare
    // number. They must be absent without --library and follow after the table's part with it.
    const char *library[] = {"   1 save block size  12\n", "   7 file ids         1201 1202\n",
                             "  12 item 12          0x12345678\n"};
    const Result r = Run({"--info", Sample("people.dbf")});
    EXPECT_EQ(r.status, 0) << r.err;
    for (const char *line : table) EXPECT_NE(r.out.find(line), std::string::npos) << line << "in\n" << r.out;
    EXPECT_EQ(r.out.find("save block size"), std::string::npos) << r.out;

    const Result both = Run({"--info", "--library", Sample("people.dbf")});
    EXPECT_EQ(both.status, 0) << both.err;
    // The longer output must begin with the complete shorter one, so --library adds to the report
    // and alters nothing in it.
    EXPECT_EQ(both.out.substr(0, r.out.size()), r.out) << "the table first";
    for (const char *line : library) EXPECT_NE(both.out.find(line), std::string::npos) << line << "in\n" << both.out;
    EXPECT_EQ(Run({"--info", "--library"}).status, 0) << "the library alone";
    EXPECT_EQ(Run({"--library", Sample("people.dbf")}).status, 2);
}

// --info names the memo file typed memo values come from, or says why there
// is none and where it looked.
TEST_F(Dbfconv, InfoNamesTheMemoFileOrWhereItLookedForOne) {
    const std::string people = ReadFile(Sample("people.dbf"));
    // A copy of the sample under another name, so that the memo file beside the sample is not
    // found for it. Its memo fields are still there, and the report says which names were tried.
    const std::string alone = Table("alone.dbf", std::vector<uint8_t>(people.begin(), people.end()));
    const std::string data = TEST_DATA_DIR;
    hostkit::Table plain;
    plain.Field("A", 'C', 4).Row({"x"});
    struct Case {
        const char *name;
        std::vector<std::string> args;
        std::string input;
        std::string line;
    } cases[] = {
        {"a dBase IV memo file", {data + "/perl_xbase_db4.dbf"}, "",
         data + "/perl_xbase_db4.dbt (dBase IV layout, blocks of 512 bytes)"},
        {"a FoxPro memo file", {data + "/pydbf_vfp.dbf"}, "", data + "/pydbf_vfp.fpt (FoxPro layout, blocks of 128 bytes)"},
        {"none beside the table", {alone}, "",
         "none found: looked in " + dir_.string() + " for alone.dbt or alone.fpt, in any letter case"},
        {"standard input", {"-"}, "<" + Quote(Sample("people.dbf")), "none: standard input has no folder to find one in"},
        {"no memo fields", {Table("plain.dbf", plain)}, "", "none needed: no memo fields"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args = {"--info"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Result r = Run(args, "", c.input);
        EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
        EXPECT_NE(r.out.find("  memo file          " + c.line + "\n"), std::string::npos) << c.name << ":\n" << r.out;
    }
}

// ---- Pipes and standard input -----------------------------------------------

// More than the 2 MiB a spool holds in memory, as a table and as the rows of
// -f table; the longest name comes last, longer than a table column gets.
hostkit::Table AboveTheMemoryBound() {
    hostkit::Table t(0x03);
    t.Field("ID", 'N', 8).Field("NAME", 'C', 60).Field("WHEN", 'D', 8).Field("OK", 'L', 1);
    // A record is 1 + 8 + 60 + 8 + 1 = 78 bytes, so the table has about 4.7 MB, more than twice
    // the 2 MiB. Days run from 10 to 27 and need no padding. The last name has 53 characters, so
    // the column's width is not known before the last row.
    for (int i = 1; i <= 60000; ++i) {
        t.Row({std::to_string(i), i == 60000 ? std::string(50, 'x') + "END" : "name " + std::to_string(i),
               "202401" + std::to_string(10 + i % 18), i % 2 ? "T" : "F"});
    }
    return t;
}

// Starts a shell command; its exit status and its resources (its own and
// its children's, peak memory among them) come from Wait.
TEST_F(Dbfconv, APipedTableConvertsAsItsFile) {
    const std::string small = Table("small.dbf", Mixed());
    const std::string large = Table("large.dbf", AboveTheMemoryBound());
    fs::create_directories(Path("tmp"));
    // Points the program's temporary files to an empty folder of the test, where a leftover can be
    // seen at the end.
    const std::string tmp = "export TMPDIR=" + Quote(Path("tmp")) + "; ";
    // Standard input as -, as /dev/stdin, written to -o -, and in ranges
    // that each read the spooled copy.
    const std::vector<std::vector<std::string>> ways = {
        {"-"}, {"/dev/stdin"}, {"-", "-o", "-"}, {"-j", "4", "--range-records", "97", "-"}};
    for (const std::string &table : {small, large}) {
        for (const char *format : {"csv", "jsonl", "table"}) {
            const Result file = Run({"-f", format, table});
            ASSERT_EQ(file.status, 0) << file.err;
            // The file's output is the expectation for four ways of reading the same bytes from a
            // pipe. The last one splits the table among four jobs, which a pipe alone could not
            // serve: it can be read only once and only forwards.
            for (const std::vector<std::string> &way : ways) {
                SCOPED_TRACE(table + " -f " + format + " " + way.back());
                std::vector<std::string> args = {"-f", format};
                args.insert(args.end(), way.begin(), way.end());
                const Result piped = Run(args, tmp, "cat " + Quote(table));
                EXPECT_EQ(piped.status, 0) << piped.err;
                EXPECT_EQ(piped.err, "");
                EXPECT_TRUE(piped.out == file.out) << "the output differs from the file's";
            }
        }
    }
    EXPECT_TRUE(fs::is_empty(Path("tmp"))) << "no temporary file left behind";
}

// A piped table into a database: one range, or ranges read from its spool
// while one writer inserts them.
TEST_F(Dbfconv, APipedTableGoesIntoADatabaseAsItsFile) {
    const std::string table = Table("large.dbf", AboveTheMemoryBound());
    const std::string db = Path("file.sqlite");
    ASSERT_EQ(Run({"-f", "sqlite", "--table", "t", "-o", db, table}).status, 0);
    const std::string expected = Query(db, "SELECT * FROM t");
    for (const char *jobs : {"1", "4"}) {
        SCOPED_TRACE(jobs);
        const std::string piped = Path(std::string("piped") + jobs + ".sqlite");
        const Result r = Run({"-f", "sqlite", "-j", jobs, "--range-records", "97", "-o", piped, "-"}, "",
                             "cat " + Quote(table));
        EXPECT_EQ(r.status, 0) << r.err;
        // A table from standard input has no file name, so it is called stdin in the database.
        EXPECT_TRUE(Query(piped, "SELECT * FROM stdin") == expected) << "the rows differ from the file's";
    }
}

TEST_F(Dbfconv, AFifoIsReadWholeFirstAndItsTemporaryFileHasNoName) {
    const hostkit::Table shape = AboveTheMemoryBound();
    const std::vector<uint8_t> bytes = shape.Bytes();
    const std::string table = Table("t.dbf", bytes);
    const std::string fifo = Path("t.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directories(Path("tmp"));
    // Started in the background because both ends of a fifo need each other: opening it for
    // writing waits until the program has opened it for reading.
    const pid_t child = Start("export TMPDIR=" + Quote(Path("tmp")) + "; " +
                              Command({"-f", "jsonl", fifo, "-o", Path("t.jsonl")}));
    std::FILE *writer = std::fopen(fifo.c_str(), "wb");
    ASSERT_NE(writer, nullptr);
    // A pipe holds 64 KiB: once 2.5 MiB are written, dbfconv has taken more
    // than the 2 MiB it keeps in memory, and the rest is in its file.
    const size_t first = 5u << 19;
    ASSERT_EQ(std::fwrite(bytes.data(), 1, first, writer), first);
    ASSERT_EQ(std::fflush(writer), 0);
    // By now the program has had to open its temporary file, and yet the folder is empty: the file
    // has no name, so it disappears even if the program is killed.
    EXPECT_TRUE(fs::is_empty(Path("tmp"))) << "the temporary file is unlinked as soon as it is open";
    ASSERT_EQ(std::fwrite(bytes.data() + first, 1, bytes.size() - first, writer), bytes.size() - first);
    // Closing the writer is what gives the program the end of its input; before that it would go
    // on waiting.
    std::fclose(writer);
    struct rusage usage {};
    EXPECT_EQ(Wait(child, &usage), 0) << ReadFile(Path(".stderr"));
    EXPECT_EQ(ReadFile(Path("t.jsonl")), Run({"-f", "jsonl", table}).out);
    EXPECT_TRUE(fs::is_empty(Path("tmp")));
}

TEST_F(Dbfconv, APipedTableStaysWithinItsMemoryBound) {
#if defined(DBFCONV_TEST_SANITIZED)
    GTEST_SKIP() << "a sanitizer's own memory hides dbfconv's";
#endif
    // Over 2 MiB of table and of rendered rows, both spooled.
    const std::string table = Table("t.dbf", AboveTheMemoryBound());
    struct rusage usage {};
    const pid_t child = Start("cat " + Quote(table) + " | " + Command({"-f", "table", "-j", "4", "-"}));
    ASSERT_EQ(Wait(child, &usage), 0) << ReadFile(Path(".stderr"));
    // The peak is that of the largest process among the shell, cat and dbfconv. The table alone is
    // about 4.7 MB and the rendered rows come on top, so 12 MiB with four jobs leaves no room for
    // keeping both in memory several times over.
    EXPECT_LT(usage.ru_maxrss, 12 * 1024) << "peak KB";
    EXPECT_EQ(ReadFile(Path(".stdout")), Run({"-f", "table", table}).out);
}

// The range workers of an aligned table and the threads that write its
// rows out once the widths are known (run by the ThreadSanitizer build too:
// its suite's name): the one range's output, and an output that fails part
// way with writers still busy.
TEST_F(Threads, AlignedTableRangesAndTheirWriters) {
    const std::string table = Table("large.dbf", AboveTheMemoryBound());
    const Result one = Run({"-j", "1", "-f", "table", table});
    ASSERT_EQ(one.status, 0) << one.err;
    const Result ranges = Run({"-j", "4", "--range-records", "100", "-f", "table", table});
    EXPECT_EQ(ranges.status, 0) << ranges.err;
    EXPECT_EQ(ranges.out, one.out);
    // Three quarters of the output fit (ulimit counts blocks of 512 bytes),
    // and the spooled rows, a file of their own, half as long.
    const std::string out = Path("t.txt");
    // The widths are known only after all the rows have been made, so the output is written at the
    // end, by several threads. A limit of three quarters of its size lets that writing start and
    // then fail while other threads are still at work.
    const Result cut = Run({"-j", "4", "-f", "table", "-o", out, table},
                           "trap '' XFSZ; ulimit -f " + std::to_string(one.out.size() * 3 / 4 / 512) + "; ");
    EXPECT_EQ(cut.status, 1) << cut.err;
    EXPECT_NE(cut.err.find("cannot write the output"), std::string::npos) << cut.err;
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(Dbfconv, ASpoolWithoutItsTemporaryFileFailsTheTable) {
    const std::string large = Table("large.dbf", AboveTheMemoryBound());
    const std::string missing = "export TMPDIR=" + Quote(Path("missing")) + "; ";
    // The folder for temporary files does not exist. The piped run needs one to hold its input,
    // the run below to hold the rows of the aligned table; either way the failure must name the
    // folder or the purpose and leave no output.
    const Result piped = Run({"-o", Path("t.csv"), "-"}, missing, "cat " + Quote(large));
    EXPECT_EQ(piped.status, 1);
    EXPECT_NE(piped.err.find("dbfconv: stdin: cannot create a temporary file in " + Path("missing")),
              std::string::npos)
        << piped.err;
    const Result table = Run({"-f", "table", "-o", Path("t.txt"), large}, missing);
    EXPECT_EQ(table.status, 1);
    EXPECT_NE(table.err.find("large.dbf: cannot hold the rows of the table until their widths are known: cannot "
                             "create a temporary file"),
              std::string::npos)
        << table.err;
    EXPECT_FALSE(fs::exists(Path("t.csv")));
    EXPECT_FALSE(fs::exists(Path("t.txt")));
}

// A piped table is held in a temporary file: --spool-limit caps it, and a
// table over the cap fails before anything is written.
TEST_F(Dbfconv, ThePipedTableStopsAtTheSpoolLimit) {
    const std::string large = Table("large.dbf", AboveTheMemoryBound());
    const auto size = static_cast<int64_t>(fs::file_size(large));
    const Result over = Run({"-o", Path("t.csv"), "--spool-limit", "1M", "-"}, "", "cat " + Quote(large));
    EXPECT_EQ(over.status, 1);
    EXPECT_EQ(over.err, "dbfconv: stdin: it is longer than the spool limit of 1048576 bytes; stopped after 1048576 bytes\n");
    EXPECT_FALSE(fs::exists(Path("t.csv")));
    // A limit of exactly the table's size is enough. The run above, with 1M or 1048576 bytes,
    // stops after that many and reports both numbers.
    const Result within = Run({"--spool-limit", std::to_string(size), "-"}, "", "cat " + Quote(large));
    EXPECT_EQ(within.status, 0) << within.err;
    EXPECT_EQ(within.out, Run({large}).out);
    for (const char *bad : {"0", "1X", "M", "-5"}) {
        const Result r = Run({"--spool-limit", bad, "-"});
        EXPECT_EQ(r.status, 2) << bad;
        EXPECT_NE(r.err.find("--spool-limit wants a size such as 500M or 2G, not " + std::string(bad)), std::string::npos)
            << r.err;
    }
}

TEST_F(Dbfconv, StandardInputIsNamedStdinAndHasNoFolder) {
    const std::string table = Table("t.dbf", Mixed());
    const std::string cat = "cat " + Quote(table);
    const std::string csv = Run({table}).out;

    const Result dir = Run({"--output-dir", Path("out"), "-"}, "", cat);
    EXPECT_EQ(dir.status, 0) << dir.err;
    EXPECT_EQ(ReadFile(Path("out/stdin.csv")), csv);
    if (DBFCONV_WITH_SQLITE && !std::string(SQLITE3_PATH).empty()) {
        ASSERT_EQ(Run({"-f", "sqlite", "-o", Path("t.sqlite"), "-"}, "", cat).status, 0);
        // 17 is the number of live records in Mixed().
        EXPECT_EQ(Query(Path("t.sqlite"), "SELECT count(*) FROM stdin"), "17\n");
    }

    // A memo file cannot be found for it: the label, and why, once.
    const std::string biblio = std::string(TEST_DATA_DIR) + "/biblio.dbf";
    const Result memo = Run({"--encoding", "UTF-8", "-"}, "", "cat " + Quote(biblio));
    EXPECT_EQ(memo.status, 0) << memo.err;
    EXPECT_EQ(memo.err, "dbfconv: stdin: warning: the table has memo fields, but it comes from standard input, "
                        "which has no folder to find its memo file in; the memo fields show their label\n");
    EXPECT_NE(memo.out.find("(Memo File)"), std::string::npos);

    // A pipe that ends early is a failed table: nothing is written.
    const std::vector<uint8_t> bytes = Mixed().Bytes();
    // Forty bytes short of what its header announces. As a file this would be converted with a
    // warning; from a pipe it is a failure, since the early end may mean that the sending program
    // broke off.
    const std::string cut = Table("cut.bin", Mixed().Truncated(bytes.size() - 40));
    const Result early = Run({"-o", Path("early.csv"), "-"}, "", "cat " + Quote(cut));
    EXPECT_EQ(early.status, 1);
    EXPECT_NE(early.err.find("dbfconv: stdin: the pipe ended after"), std::string::npos) << early.err;
    EXPECT_FALSE(fs::exists(Path("early.csv")));

    // Usage errors: - twice, a database to stdout, an output that is the
    // file standard input reads.
    struct Case {
        const char *name;
        std::vector<std::string> args;
        std::string input;
        std::string message;
    } cases[] = {
        {"twice", {"--output-dir", Path("two"), "-", "-"}, cat, "- (standard input) may be given once"},
        {"sqlite to stdout", {"-f", "sqlite", "-o", "-", table}, "", "cannot go to standard output"},
        {"onto its input", {"-o", table, "-"}, "<" + Quote(table),
         "the output " + table + " is the same file as the table stdin"},
    };
    for (const Case &c : cases) {
        // The third case gives standard input as a redirection, so the program can see which file
        // is behind it and find that the output is the same. The comparison after the loop shows
        // that the table was not touched.
        SCOPED_TRACE(c.name);
        const Result r = Run(c.args, "", c.input);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    EXPECT_EQ(ReadFile(table), std::string(bytes.begin(), bytes.end()));
    EXPECT_FALSE(fs::exists(Path("two")));
}

// ---- --columns ----------------------------------------------------------------

// The TSV cells of each line at the given places.
std::string Projected(const std::string &tsv, const std::vector<size_t> &places) {
    // Makes the expectation for a choice of columns out of the output with all columns, so the
    // values themselves are not written out a second time. With places {1, 0} the line "2\trow 2"
    // becomes "row 2\t2".
    std::istringstream lines(tsv);
    std::string out;
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> cells;
        std::istringstream split(line);
        for (std::string cell; std::getline(split, cell, '\t');) cells.push_back(cell);
        // getline gives no cell after a final tab, so "a\t" would yield one cell where there are
        // two. The missing empty one is added here; without it the lookup of the last column would
        // throw.
        if (!line.empty() && line.back() == '\t') cells.emplace_back();
        for (size_t i = 0; i < places.size(); ++i) out += (i ? "\t" : "") + cells.at(places[i]);
        out += "\n";
    }
    return out;
}

// Names are matched without regard to letter case, and the heading shows the table's own spelling.
// The ranges of five records check that columns which have to be held back until their turn are
// not carried over from one range to the next.
TEST_F(Dbfconv, ColumnsAreTheNamedFieldsInTheOrderNamed) {
    const std::string table = Table("t.dbf", Mixed());  // ID, NAME, WHEN, OK
    struct Case {
        const char *columns;
        std::vector<size_t> places;
    } cases[] = {
        {"NAME,ID", {1, 0}}, {"when,ok,id", {2, 3, 0}}, {"OK", {3}},
        {"ID,NAME,WHEN,OK", {0, 1, 2, 3}}, {"ok,When,name,ID", {3, 2, 1, 0}},
    };
    for (const char *values : {"typed", "filter"}) {
        const Result all = Run({"-f", "tsv", "--values", values, table});
        ASSERT_EQ(all.status, 0) << all.err;
        for (const Case &c : cases) {
            // In one range, and in ranges converted at once.
            for (const char *jobs : {"1", "4"}) {
                SCOPED_TRACE(std::string(c.columns) + " --values " + values + " -j " + jobs);
                const Result r = Run({"-f", "tsv", "--values", values, "--columns", c.columns, "-j", jobs,
                                      "--range-records", "5", table});
                EXPECT_EQ(r.status, 0) << r.err;
                EXPECT_EQ(r.out, Projected(all.out, c.places));
            }
        }
    }
    // A memo's value comes at the record's break, put in its place then:
    // before the fields before it, after them, alone; in ranges too.
    hostkit::MemoBuilder memo(hostkit::MemoLayout::DbaseIII);
    const uint32_t note = memo.Add("a note");
    hostkit::Table noted(0x83);
    noted.Field("ID", 'N', 3).Field("NOTES", 'M', 10).Field("NAME", 'C', 5);
    for (int k = 1; k <= 6; ++k) {
        // Odd records point at the note and even ones have a blank pointer, so a value kept from
        // the record before would turn up where the column should be empty.
        noted.Row({std::to_string(k), k % 2 != 0 ? hostkit::MemoBuilder::AsciiPointer(note) : std::string(10, ' '),
                   "n" + std::to_string(k)});
    }
    const std::string notedTable = Table("noted.dbf", noted);
    const std::vector<uint8_t> memoBytes = memo.Bytes();
    WriteFile(Path("noted.dbt"), std::string(memoBytes.begin(), memoBytes.end()));
    const Result notes = Run({"-f", "tsv", notedTable});
    ASSERT_EQ(notes.status, 0) << notes.err;
    const Case memoCases[] = {{"NOTES,ID", {1, 0}}, {"NAME,NOTES", {2, 1}}, {"NOTES", {1}}};
    for (const Case &c : memoCases) {
        for (const char *jobs : {"1", "4"}) {
            SCOPED_TRACE(std::string(c.columns) + " -j " + jobs);
            const Result r = Run({"-f", "tsv", "--columns", c.columns, "-j", jobs, "--range-records", "2", notedTable});
            EXPECT_EQ(r.out, Projected(notes.out, c.places));
        }
    }
    // Typed values held until their turn, as their format writes them: the
    // date is held while the number after it is decoded into the same
    // buffer.
    const Result jsonl = Run({"-f", "jsonl", "--columns", "OK,WHEN,NAME,ID", table});
    // The first live record is number 2: n is false, and its date is the third of January. The
    // order is the reverse of the table's, so all the values but the last must be held until their
    // turn.
    EXPECT_EQ(jsonl.out.substr(0, jsonl.out.find('\n')), R"({"OK":false,"WHEN":"2024-01-03","NAME":"row 2","ID":2})");
    hostkit::Table dated(0x03);
    // "007.50" is written as 7.50, as JSON allows no leading zeros but keeps the final one. The
    // date is read first and written second.
    dated.Field("WHEN", 'D', 8).Field("AMOUNT", 'N', 8, 2).Row({"20240229", "007.50"});
    EXPECT_EQ(Run({"-f", "jsonl", "--columns", "AMOUNT,WHEN", Table("dated.dbf", dated)}).out,
              "{\"AMOUNT\":7.50,\"WHEN\":\"2024-02-29\"}\n");
    // A number its PostgreSQL column cannot hold is null and warned of, in
    // its turn or held for it.
    hostkit::Table big(0x03);
    // 9e131072 just fills the eight bytes and is a number with 131073 digits before the point, one
    // more than PostgreSQL's numeric type takes.
    big.Field("ID", 'N', 3).Field("BIG", 'N', 8).Field("NAME", 'C', 4).Row({"1", "9e131072", "a"});
    const std::string bigTable = Table("big.dbf", big);
    const std::pair<const char *, const char *> bigCases[] = {{"BIG,NAME", "\\N\ta\n"}, {"NAME,BIG,ID", "a\t\\N\t1\n"}};
    for (const auto &[columns, row] : bigCases) {
        SCOPED_TRACE(columns);
        const Result r = Run({"-f", "pgsql", "--columns", columns, bigTable});
        EXPECT_NE(r.out.find(row), std::string::npos) << r.out;
        EXPECT_NE(r.err.find("1 value of the number field BIG is not a number its PostgreSQL column holds; written "
                             "as null"),
                  std::string::npos)
            << r.err;
    }
    const Result aligned = Run({"-f", "table", "--columns", "NAME,ID", table});
    EXPECT_EQ(aligned.out.substr(0, aligned.out.find('\n')), "NAME    ID");
    // An empty table gives the chosen columns too.
    hostkit::Table empty(0x03);
    empty.Field("ID", 'N', 4).Field("NAME", 'C', 12);
    EXPECT_EQ(Run({"--columns", "name,id", Table("empty.dbf", empty)}).out, "NAME,ID\r\n");
    if (DBFCONV_WITH_SQLITE && !std::string(SQLITE3_PATH).empty()) {
        ASSERT_EQ(Run({"-f", "sqlite", "-o", Path("t.sqlite"), "--columns", "NAME,ID", table}).status, 0);
        EXPECT_EQ(Query(Path("t.sqlite"), "SELECT * FROM t LIMIT 1"), "row 2|2\n");
    }
}

// A name is looked for first as it is spelled, among the names as they are written out, and then
// without regard to case. "Name" is therefore the first field, while "name" fits both fields and
// is refused.
TEST_F(Dbfconv, ColumnsATableLacksAreAUsageErrorBeforeAnythingIsWritten) {
    hostkit::Table shape(0x03);
    shape.Field("Name", 'C', 8).Field("NAME", 'C', 8).Field("CITY", 'C', 8).Row({"a", "b", "c"});
    const std::string table = Table("t.dbf", shape);
    const std::string lacks = "--columns: " + table + ": ";
    struct Case {
        const char *columns;
        const char *format;
        std::string header;   // of the output, when it converts
        std::string message;  // else the usage error
    } cases[] = {
        {"Name", "csv", "Name\r\n", ""},
        // The second field of one name is written as NAME_2, and named so.
        {"NAME,city", "csv", "NAME_2,CITY\r\n", ""},
        {"NAME_2,Name", "csv", "NAME_2,Name\r\n", ""},
        {"name_2", "csv", "NAME_2\r\n", ""},
        {"CITY,ZIP", "csv", "", lacks + "no field ZIP; its fields: Name, NAME, CITY"},
        {"name", "csv", "", lacks + "name matches no field exactly, and more than one ignoring letter case (Name, NAME)"},
        {"city,CITY", "csv", "", lacks + "the field CITY is named twice"},
        {"CITY,,Name", "csv", "", "--columns wants field names separated by commas, not an empty name"},
        {"CITY", "trace", "", "--columns does not apply to -f trace"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.columns);
        // The output of a case that converted would make the check for "nothing written" fail in a
        // later one.
        fs::remove(Path("t.out"));
        const Result r = Run({"-f", c.format, "--columns", c.columns, "-o", Path("t.out"), table});
        if (!c.header.empty()) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(ReadFile(Path("t.out")).substr(0, c.header.size()), c.header);
            continue;
        }
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(Path("t.out"))) << "nothing written";
    }
    // Every table is checked before any is converted.
    hostkit::Table other(0x03);
    other.Field("TOWN", 'C', 8).Row({"x"});
    // The first table has the column and the second does not. The folder must not even be created,
    // which shows that both were checked before the first was converted.
    const Result r = Run({"--columns", "city", "--output-dir", Path("out"), table, Table("other.dbf", other)});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("other.dbf: no field city; its fields: TOWN"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(Path("out")));
}

TEST_F(Dbfconv, FieldsOfOneNameHaveTheSameOutputNamesInEveryFormat) {
    hostkit::Table shape(0x03);
    // NAME, NAME and name count as one name. The second and third get _2 and _3 by their place
    // among the equals, and name_3 keeps its small letters. The numbered names are also those that
    // --columns accepts, while the PostgreSQL dump has them all in lower case.
    shape.Field("NAME", 'C', 5).Field("NAME", 'C', 5).Field("name", 'C', 3).Field("AGE", 'N', 3);
    shape.Row({"Ada", "Byron", "x", "36"});
    const std::string table = Table("dup.dbf", shape);
    const std::string warning = "dbfconv: " + table + ": warning: the table has fields of one name: 3 fields NAME, "
                                "NAME, name are written as NAME, NAME_2, name_3 (--columns takes these names)\n";
    struct Case {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"-f", "csv"}, "NAME,NAME_2,name_3,AGE\r\nAda,Byron,x,36\r\n"},
        {{"-f", "tsv"}, "NAME\tNAME_2\tname_3\tAGE\nAda\tByron\tx\t36\n"},
        {{"-f", "jsonl"}, "{\"NAME\":\"Ada\",\"NAME_2\":\"Byron\",\"name_3\":\"x\",\"AGE\":36}\n"},
        {{"-f", "table"}, "NAME  NAME_2  name_3  AGE\n----  ------  ------  ---\nAda   Byron   x        36\n"},
        {{"-f", "csv", "--columns", "name_3,NAME_2"}, "name_3,NAME_2\r\nx,Byron\r\n"},
        {{"-f", "jsonl", "--columns", "age,name_2"}, "{\"AGE\":36,\"NAME_2\":\"Byron\"}\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args[1] + (c.args.size() > 2 ? " " + c.args[3] : ""));
        std::vector<std::string> args = c.args;
        args.push_back(table);
        const Result r = Run(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, warning);
    }
    const Result pgsql = Run({"-f", "pgsql", table});
    EXPECT_NE(pgsql.out.find("(name, name_2, name_3, age) FROM stdin;"), std::string::npos)
        << pgsql.out;
    if (DBFCONV_WITH_SQLITE && !std::string(SQLITE3_PATH).empty()) {
        const std::string db = Path("dup.sqlite");
        EXPECT_EQ(Run({"-f", "sqlite", "-o", db, table}).err, warning);
        EXPECT_EQ(Query(db, "SELECT name FROM pragma_table_info('dup')"), "NAME\nNAME_2\nname_3\nAGE\n");
    }
    // The filter's values keep their header row as it was, and say nothing.
    const Result filter = Run({"--values", "filter", table});
    EXPECT_EQ(filter.out, "NAME,NAME,name,AGE\r\nAda,Byron,x,36\r\n");
    EXPECT_EQ(filter.err, "");
}

// ---- -f table -----------------------------------------------------------------

TEST_F(Dbfconv, TableColumnsAreAsWideAsTheirWidestValueUpToTheMaxWidth) {
    // UTF-8 text: two-byte letters, East Asian wide characters (two columns
    // each), and a line break, a unit separator and a tab, which show as blanks.
    hostkit::Table shape(0x03);
    shape.Field("TEXT", 'C', 60).Field("N", 'N', 5);
    shape.Row({"short", "1"}).Row({"ééééééééé", "22"}).Row({"日本語日本語", "333"}).Row({"ab日cd", "4444"});
    shape.Row({"a\nb", ""}).Row({"x\x1fy\tz", "5"});
    const std::string table = Table("t.dbf", shape);
    WriteFile(Path("t.cpg"), "UTF-8");
    struct Case {
        const char *maxWidth;
        std::vector<std::string> lines;
    } cases[] = {
        {"6", {"TEXT    N", "------  ----", "short      1", "ééééé…    22", "日本…    333",
               "ab日cd  4444", "a b", "x y z      5"}},
        {"40", {"TEXT          N", "------------  ----", "short            1", "ééééééééé       22",
                "日本語日本語   333", "ab日cd        4444", "a b", "x y z            5"}},
        {"1", {"…  N", "-  -", "…  1", "…  …", "…  …", "…  …", "…", "…  5"}},
    };
    // At a limit of 6, nine accented letters are cut to five and an ellipsis. The wide text stops
    // after two characters, four columns, because a third would need six and leave none for the
    // ellipsis; one blank fills up. "ab日cd" is exactly six columns and stays whole.
    for (const Case &c : cases) {
        // In one range, and a range a record: each range's widths count.
        for (const std::vector<std::string> &jobs :
             std::vector<std::vector<std::string>>{{"-j", "1"}, {"-j", "4", "--range-records", "1"}}) {
            // With a range for each record no range knows the widest value, so the widths must be
            // collected from all of them before the first line is written.
            SCOPED_TRACE(std::string(c.maxWidth) + " " + jobs[1]);
            std::vector<std::string> args = {"-f", "table", "--max-width", c.maxWidth, table};
            args.insert(args.begin(), jobs.begin(), jobs.end());
            const Result r = Run(args);
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.out, Lines(c.lines));
        }
    }
    EXPECT_EQ(Run({"-f", "table", "--max-width", "0", table}).status, 2);

    // The widest value is the last record's, cut to 40 columns; the rows
    // outgrow the spool's memory, into its file, in one range or joined
    // from many.
    const std::string large = Table("large.dbf", AboveTheMemoryBound());
    const Result one = Run({"-j", "1", "-f", "table", "--columns", "NAME", large});
    EXPECT_EQ(one.status, 0) << one.err;
    const std::string head = "NAME\n" + std::string(40, '-') + "\nname 1\nname 2\n";
    // The last name has 53 characters; 39 of them and the ellipsis make the 40 columns that are
    // the limit when none is given.
    const std::string tail = "\nname 59999\n" + std::string(39, 'x') + "…\n";
    EXPECT_EQ(one.out.substr(0, head.size()), head);
    EXPECT_EQ(one.out.substr(one.out.size() - tail.size()), tail);
    const Result whole = Run({"-j", "1", "-f", "table", large});
    const Result ranges = Run({"-j", "4", "--range-records", "5000", "-f", "table", large});
    EXPECT_EQ(ranges.status, 0) << ranges.err;
    EXPECT_EQ(ranges.out, whole.out);
}

// ---- Visual FoxPro and dBase 7, through a translated view ---------------

using hostkit::Dbase7Double;
using hostkit::Dbase7Long;
using hostkit::FoxDouble;

// Writes a number as its lowest bytes first, in as many as the field has. Negative values come in
// through a cast to the unsigned type of the field's width.
std::string Le(uint64_t value, int size) { return hostkit::LittleEndian(value, size); }

// Every Visual FoxPro type in one table, with its .fpt: nullable fields,
// varchars short and full, a varchar whose length byte reaches past its
// field, an autoincrement integer. _NullFlags bits: NAME's null bit 0,
// NOTE's varlength bit 1 and null bit 2, RAW's varlength bit 3, MEMO's null
// bit 4.
struct FoxTypes {
    hostkit::Table table{0x32};
    hostkit::MemoBuilder memo{hostkit::MemoLayout::FoxPro};
    // The null bits are handed out in the order of the fields: one for a nullable field, one for a
    // field of varying length, and both for a field that is both. That is why NOTE has two and
    // MEMO comes last, at bit 4.
    FoxTypes() {
        using hostkit::MemoBuilder;
        const uint32_t block = memo.Add("first memo");
        table.Layout(hostkit::TableLayout::VisualFoxPro);
        table.Field("NAME", 'C', 5).FieldFlags(hostkit::kFieldNullable).Field("N", 'I', 4).FieldFlags(0x0C);
        table.Field("PRICE", 'Y', 8).Field("STAMP", 'T', 8).Field("RATIO", 'B', 8);
        table.Field("NOTE", 'V', 6).FieldFlags(hostkit::kFieldNullable).Field("RAW", 'Q', 4);
        table.Field("MEMO", 'M', 4).FieldFlags(hostkit::kFieldNullable);
        table.Field("_NullFlags", '0', 1).FieldFlags(0x05);
        // The flags byte is 0x02, bit 1: NOTE is shorter than its field, and its last byte gives
        // the length 3, so its value is abc. RAW's bit is clear, and all four bytes count. 123456
        // is a price in ten-thousandths, 12.3456; the stamp is a day number and 49530123
        // milliseconds, 13:45:30.123.
        table.Row({"Ada", Le(1, 4), Le(123456, 8), Le(2460370, 4) + Le(49530123, 4), FoxDouble(0.1),
                   std::string("abc\0\0\x03", 6), std::string("\x00\x01\x02\x03", 4), MemoBuilder::BinaryPointer(block),
                   "\x02"});
        // 0x19 sets the bits 0, 3 and 4: NAME and MEMO are null, and RAW has the length in its
        // last byte, 1, which leaves the byte FF. NOTE's bit is clear, so it fills its six bytes.
        // The eight zero bytes of the stamp are no time.
        table.Row({"", Le(2, 4), Le(static_cast<uint64_t>(-5000), 8), std::string(8, '\0'), FoxDouble(-3), "abcdef",
                   std::string("\xFF\0\0\x01", 4), std::string(4, '\0'), "\x19"});
        // 0x04 is bit 2, the null bit of NOTE. The memo is empty in another way than in the row
        // above: its bit is clear, but the pointer is 0.
        table.Row({"Cy", Le(3, 4), Le(50000, 8), Le(2451545, 4) + Le(0, 4), FoxDouble(1e300), std::string(6, ' '),
                   "wxyz", MemoBuilder::BinaryPointer(0), "\x04"});
        // NOTE says that its length is in the last byte, and that byte is 9 in a field of 6. The
        // value cannot be right and is written as null, which gives the one warning the test looks
        // for.
        table.Row({"Dee", Le(static_cast<uint32_t>(-4), 4), Le(0, 8), std::string(8, ' '), FoxDouble(0),
                   std::string("abcde\x09", 6), "wxyz", MemoBuilder::BinaryPointer(block), "\x02"});
    }
};

// Every dBase 7 type, with its .dbt (dBase IV blocks, 10-digit pointers).
struct Dbase7Types {
    hostkit::Table table{0x8C};
    hostkit::MemoBuilder memo{hostkit::MemoLayout::DbaseIV};
    Dbase7Types() {
        using hostkit::MemoBuilder;
        const uint32_t block = memo.Add("a dBase 7 memo");
        table.Layout(hostkit::TableLayout::Dbase7);
        table.Field("CUSTOMER_NUMBER", '+', 4).Field("COUNT", 'I', 4).Field("RATIO", 'O', 8);
        table.Field("STAMP", '@', 8).Field("BORN", 'D', 8).Field("CUSTOMER_NAME", 'C', 6).Field("NOTES", 'M', 10);
        // The helpers turn the numbers into dBase 7's own byte order and sign. The time stamp is
        // made of two such numbers, the day and the milliseconds of the day.
        table.Row({Dbase7Long(1), Dbase7Long(-42), Dbase7Double(2.5), Dbase7Long(2460370) + Dbase7Long(49530000),
                   "20240229", "Smith", MemoBuilder::AsciiPointer(block)});
        // All zero bytes in an integer or a time stamp stand for no value: COUNT and STAMP are
        // null, while the number 0 itself would be stored in other bytes.
        table.Row({Dbase7Long(2), std::string(4, '\0'), Dbase7Double(-0.125), std::string(8, '\0'), "", "", ""});
    }
};

struct FormatCase {
    const char *format;
    std::string expected;
};

// The table converted to the format: *out its output, or for sqlite the
// query's answer from a database named after the table (none, where SQLite
// or the sqlite3 program is missing).
std::optional<Result> RunFormat(Dbfconv &test, const std::string &format, const std::string &table,
                                const std::string &query, std::string *out) {
    // Lets a test treat all formats alike: the text formats are compared by their output, sqlite
    // by the answer to a query. No value comes back where sqlite cannot be checked, and the caller
    // then goes on to its next case.
    if (format != "sqlite") {
        Result r = test.RunOf({"-f", format, table});
        *out = r.out;
        return r;
    }
    if (!DBFCONV_WITH_SQLITE || std::string(SQLITE3_PATH).empty()) return std::nullopt;
    // The full path of the table with .sqlite added, so each table has a database of its own.
    const std::string db = table + ".sqlite";
    Result r = test.RunOf({"-f", "sqlite", "-o", db, table});
    *out = test.QueryOf(db, query);
    return r;
}

TEST_F(Dbfconv, FieldsOfATypeWithoutDecodingAreTheirTextOrTheirBytesWithAWarning) {
    // W in a dBase III table: UTF-16LE text; X: a letter no layout gives.
    struct Case {
        std::string w, x;  // the fields' exact bytes
        const char *csv;   // the row
        const char *jsonl;
    } cases[] = {
        {std::string("H\0\xE9\0\0\0\0\0", 8), "abc", "H\xC3\xA9,abc", "{\"W\":\"H\xC3\xA9\",\"X\":\"abc\"}"},
        {std::string("\xA9\x03m\0g\0  ", 8), std::string("\x01\x02" "A", 3), "\xCE\xA9mg,0x010241",
         "{\"W\":\"\xCE\xA9mg\",\"X\":\"0x010241\"}"},
        {std::string(8, ' '), std::string(3, '\0'), ",", R"({"W":null,"X":null})"},
        // A lone surrogate is no UTF-16LE text.
        {std::string("\0\xD8" "A\0\0\0\0\0", 8), "x y", "0x00D8410000000000,x y",
         R"({"W":"0x00D8410000000000","X":"x y"})"},
    };
    hostkit::Table t(0x03);
    t.Field("W", 'W', 8).Field("X", 'X', 3);
    std::string csv = "W,X\r\n", jsonl;
    // Builds the table and the expected outputs from the same list. The third row has nothing but
    // blanks and zeros and gives no value; of X's four values the other three are therefore
    // counted in the warning, and of W's only the one with half a surrogate pair.
    for (const Case &c : cases) {
        t.RawRow(c.w + c.x);
        csv += std::string(c.csv) + "\r\n";
        jsonl += std::string(c.jsonl) + "\n";
    }
    const std::string table = Table("u.dbf", t);
    const std::string said = "dbfconv: " + table + ": warning: 1 value of the field W of type W, which holds UTF-16LE "
                             "text, is not UTF-16LE text; written as the stored text where every byte is printable, "
                             "else as the bytes in hexadecimal\n"
                             "dbfconv: " + table + ": warning: 3 values of the field X of type X, which dbfconv "
                             "does not decode, are written as the stored text where every byte is printable, else "
                             "as the bytes in hexadecimal\n";
    const Result r = Run({table});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, csv);
    EXPECT_EQ(r.err, said);
    const Result j = Run({"-f", "jsonl", table});
    EXPECT_EQ(j.out, jsonl);
    EXPECT_EQ(j.err, said);
    if (DBFCONV_WITH_SQLITE && !std::string(SQLITE3_PATH).empty()) {
        const std::string db = Path("u.sqlite");
        EXPECT_EQ(Run({"-f", "sqlite", "-o", db, table}).err, said);
        EXPECT_EQ(Query(db, "SELECT type FROM pragma_table_info('u')"), "TEXT\nTEXT\n");
        // The query gives the text with the accented letter in UTF-8, so it finds the row only if
        // the field was stored decoded and not as its raw bytes.
        EXPECT_EQ(Query(db, "SELECT X FROM u WHERE W = 'H\xC3\xA9'"), "abc\n");
    }
    const Result pgsql = Run({"-f", "pgsql", table});
    EXPECT_NE(pgsql.out.find("    w text,\n    x text\n"), std::string::npos) << pgsql.out;
    EXPECT_NE(pgsql.out.find("\n\xCE\xA9mg\t0x010241\n"), std::string::npos) << pgsql.out;
}

TEST_F(Dbfconv, EveryVisualFoxProTypeInEachFormat) {
    const FoxTypes fox;
    const std::string table = Table("fox.dbf", fox.table);
    WriteFile(Path("fox.fpt"), fox.memo.ToString());
    const FormatCase cases[] = {
        {"csv", Lines({"NAME,N,PRICE,STAMP,RATIO,NOTE,RAW,MEMO",
                       "Ada,1,12.3456,2024-02-29T13:45:30.123,0.1,abc,(Binary Data),first memo",
                       ",2,-0.5,,-3,abcdef,(Binary Data),",
                       "Cy,3,5,2000-01-01T00:00:00,1e+300,,(Binary Data),",
                       "Dee,-4,0,,0,,(Binary Data),first memo"}, "\r\n")},
        {"jsonl", Lines({R"({"NAME":"Ada","N":1,"PRICE":12.3456,"STAMP":"2024-02-29T13:45:30.123","RATIO":0.1,)"
                         R"("NOTE":"abc","RAW":"AAECAw==","MEMO":"first memo"})",
                         R"({"NAME":null,"N":2,"PRICE":-0.5,"STAMP":null,"RATIO":-3,"NOTE":"abcdef","RAW":"/w==",)"
                         R"("MEMO":null})",
                         R"({"NAME":"Cy","N":3,"PRICE":5,"STAMP":"2000-01-01T00:00:00","RATIO":1e+300,"NOTE":null,)"
                         R"("RAW":"d3h5eg==","MEMO":null})",
                         R"({"NAME":"Dee","N":-4,"PRICE":0,"STAMP":null,"RATIO":0,"NOTE":null,"RAW":"d3h5eg==",)"
                         R"("MEMO":"first memo"})"})},
        // The values, whatever storage class the column's declared type
        // gives the numbers.
        {"sqlite", Lines({"'Ada'|1|12.3456|'2024-02-29T13:45:30.123'|0.1|'abc'|X'00010203'|'first memo'",
                          "NULL|2|-0.5|NULL|-3|'abcdef'|X'FF'|NULL",
                          "'Cy'|3|5|'2000-01-01T00:00:00'|1e+300|NULL|X'7778797A'|NULL",
                          "'Dee'|-4|0|NULL|0|NULL|X'7778797A'|'first memo'"})},
    };
    // One table, three formats, each with its own form for the same values: the bytes of RAW are a
    // label in CSV, base64 in JSON and a blob in SQLite. The warning about NOTE's length must come
    // with each.
    for (const FormatCase &c : cases) {
        SCOPED_TRACE(c.format);
        std::string out;
        const std::optional<Result> r =
            RunFormat(*this, c.format, table, "SELECT quote(NAME), N, PRICE, quote(STAMP), printf('%.17g', RATIO), "
                                       "quote(NOTE), quote(RAW), quote(MEMO) FROM fox ORDER BY rowid", &out);
        if (!r) continue;
        EXPECT_EQ(r->status, 0) << r->err;
        EXPECT_EQ(out, c.expected);
        EXPECT_NE(r->err.find("1 value of the varchar field NOTE gives a length past the field's end; written as "
                              "null"),
                  std::string::npos)
            << r->err;
    }
    // The filter's own values: binary fields labelled, never raw bytes.
    const Result filter = Run({"--values", "filter", table});
    // With the filter's own values the fields of binary types appear as labels, and the hidden
    // _NullFlags field is not a column. NAME in the second row is empty because its stored text is
    // blank.
    EXPECT_EQ(filter.out, Lines({"NAME,N,PRICE,STAMP,RATIO,NOTE,RAW,MEMO",
                                 "Ada,(Binary Data),(Binary Data),(Binary Data),(Binary Data),(Binary Data),"
                                 "(Binary Data),(Memo File)",
                                 ",(Binary Data),(Binary Data),(Binary Data),(Binary Data),(Binary Data),"
                                 "(Binary Data),(Memo File)",
                                 "Cy,(Binary Data),(Binary Data),(Binary Data),(Binary Data),(Binary Data),"
                                 "(Binary Data),(Memo File)",
                                 "Dee,(Binary Data),(Binary Data),(Binary Data),(Binary Data),(Binary Data),"
                                 "(Binary Data),(Memo File)"},
                                "\r\n"));
}

TEST_F(Dbfconv, EveryDbase7TypeInEachFormat) {
    const Dbase7Types seven;
    const std::string table = Table("seven.dbf", seven.table);
    WriteFile(Path("seven.dbt"), seven.memo.ToString());
    const FormatCase cases[] = {
        {"csv", Lines({"CUSTOMER_NUMBER,COUNT,RATIO,STAMP,BORN,CUSTOMER_NAME,NOTES",
                       "1,-42,2.5,2024-02-29T13:45:30,2024-02-29,Smith,a dBase 7 memo", "2,,-0.125,,,,"},
                      "\r\n")},
        {"jsonl", Lines({R"({"CUSTOMER_NUMBER":1,"COUNT":-42,"RATIO":2.5,"STAMP":"2024-02-29T13:45:30",)"
                         R"("BORN":"2024-02-29","CUSTOMER_NAME":"Smith","NOTES":"a dBase 7 memo"})",
                         R"({"CUSTOMER_NUMBER":2,"COUNT":null,"RATIO":-0.125,"STAMP":null,"BORN":null,)"
                         R"("CUSTOMER_NAME":null,"NOTES":null})"})},
        {"sqlite", Lines({"1|-42|2.5|'2024-02-29T13:45:30'|'2024-02-29'|'Smith'|'a dBase 7 memo'",
                          "2|NULL|-0.125|NULL|NULL|NULL|NULL"})},
    };
    // Both records have values in CUSTOMER_NUMBER and RATIO; the second is without the rest. The
    // stored fraction -0.125 is exact in binary, so no rounding can hide a wrong byte order.
    for (const FormatCase &c : cases) {
        SCOPED_TRACE(c.format);
        std::string out;
        const std::optional<Result> r = RunFormat(
            *this, c.format, table,
            "SELECT CUSTOMER_NUMBER, ifnull(COUNT, 'NULL'), RATIO, quote(STAMP), quote(BORN), quote(CUSTOMER_NAME), "
            "quote(NOTES) FROM seven ORDER BY rowid",
            &out);
        if (!r) continue;
        EXPECT_EQ(r->status, 0) << r->err;
        EXPECT_EQ(r->err, "");
        EXPECT_EQ(out, c.expected);
    }
    // The trace shows what the filter read: the names the view gave it.
    const Result trace = Run({"-f", "trace", table});
    // The filter's names hold ten characters, and CUSTOMER_NUMBER and CUSTOMER_NAME are the same
    // up to there. The view gives the second as CUSTOMER_2, while the outputs above still have the
    // full names.
    EXPECT_NE(trace.out.find("\"CUSTOMER_N\"\n"), std::string::npos) << trace.out;
    EXPECT_NE(trace.out.find("\"CUSTOMER_2\"\n"), std::string::npos) << trace.out;
}

TEST_F(Dbfconv, InfoNamesTheLayoutAndAFileIdForcesThePlainReading) {
    const FoxTypes fox;
    const std::string foxTable = Table("fox.dbf", fox.table);
    const Dbase7Types seven;
    const std::string sevenTable = Table("seven.dbf", seven.table);
    struct Case {
        std::string table;
        std::vector<std::string> extra;
        const char *line;
    } cases[] = {
        {foxTable, {}, "  layout             Visual FoxPro, read through a translated view\n"},
        {sevenTable, {}, "  layout             dBase 7, read through a translated view\n"},
        {Sample("people.dbf"), {}, "  layout             dBase III or IV, as the filter reads it\n"},
        {foxTable, {"--file-id", "1201"},
         "  layout             read as a dBase III or IV header (--file-id), with no translated view\n"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args = {"--info", c.table};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const Result r = Run(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find(c.line), std::string::npos) << r.out;
    }
    // With --file-id the filter reads the header as it is: its descriptors,
    // _NullFlags a column, the binary fields as the filter gives them.
    const Result plain = Run({"--file-id", "1201", "--values", "filter", foxTable});
    EXPECT_EQ(plain.status, 0) << plain.err;
    // The header row is taken up to its line feed, so the carriage return is still at the end of
    // the expected text. _NullFlags is a column here because the plain reading knows nothing of
    // hidden fields.
    EXPECT_EQ(plain.out.substr(0, plain.out.find('\n')), "NAME,N,PRICE,STAMP,RATIO,NOTE,RAW,MEMO,_NullFlags\r");
    // --columns names the fields of that same reading.
    const Result chosen = Run({"--file-id", "1201", "--values", "filter", "--columns", "_NullFlags,NAME", foxTable});
    EXPECT_EQ(chosen.status, 0) << chosen.err;
    EXPECT_EQ(chosen.out.substr(0, chosen.out.find('\n')), "_NullFlags,NAME\r");
}

// Tables of these layouts as other programs wrote them (tests/data/SOURCES.md).
TEST_F(Dbfconv, VisualFoxProTablesOtherProgramsWrote) {
    const std::string data = TEST_DATA_DIR;
    const Result memos = Run({"-f", "jsonl", data + "/pydbf_vfp.dbf"});
    EXPECT_EQ(memos.status, 0) << memos.err;
    EXPECT_EQ(memos.out, Lines({R"({"NAME":"Ada","NOTES":"First memo","BORN":"1815-12-10"})",
                                R"({"NAME":"Blaise","NOTES":"","BORN":null})",
                                R"({"NAME":"Carl","NOTES":")" + std::string(100, 'y') +
                                    R"( end","BORN":"1999-12-31"})"}));
    const Result types = Run({data + "/pydbf_vfp_types.dbf"});
    EXPECT_EQ(types.status, 0) << types.err;
    EXPECT_EQ(types.err, "");
    // The third row holds extreme values. Its price has 19 digits, more than a double can carry,
    // so it comes out right only if the integer is turned into text directly.
    EXPECT_EQ(types.out, Lines({"NAME,COUNT,PRICE,STAMP,RATIO,NOTE,BORN",
                                "Ada,42,12.3456,2024-02-29T13:45:30.123,0.1,a memo,1815-12-10",
                                ",-7,-0.5,,-1e+300,,",
                                "Zo\u00EB,-2147483647,-922337203685477.5807,0001-01-01T00:00:00,0.3333333333333333,,"},
                               "\r\n"));
    // Into SQLite, each with the declared type that stores it as itself.
    const std::string db = Path("vfp.sqlite");
    const Result sqlite = Run({"-f", "sqlite", "-o", db, data + "/pydbf_vfp_types.dbf"});
    EXPECT_EQ(sqlite.status, 0) << sqlite.err;
    EXPECT_EQ(Query(db, "SELECT typeof(COUNT), typeof(PRICE), typeof(STAMP), typeof(RATIO), typeof(NOTE), RATIO "
                        "FROM pydbf_vfp_types WHERE COUNT = 42"),
              "integer|real|text|real|text|0.1\n");
}

// _NullFlags too short for its fields' bits: not converted, in plain words.
TEST_F(Dbfconv, NullFlagsTooShortForTheirFieldsAreRefused) {
    hostkit::Table t(0x30);
    t.Layout(hostkit::TableLayout::VisualFoxPro);
    // Nine nullable fields need a bit each, and the one byte of _NullFlags has eight. The ninth
    // field's state cannot be known, so the table is refused rather than read by guesswork.
    for (int i = 0; i < 9; ++i) t.Field("F" + std::to_string(i), 'C', 1).FieldFlags(hostkit::kFieldNullable);
    t.Field("_NullFlags", '0', 1).FieldFlags(0x05);
    t.Row({"a", "b", "c", "d", "e", "f", "g", "h", "i", "\x01"});
    const Result r = Run({Table("short_flags.dbf", t)});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("need 9 bits of _NullFlags, and the table's _NullFlags field holds 8"), std::string::npos)
        << r.err;
    EXPECT_EQ(r.out, "");
}

}  // namespace

// ---- Parts of a table: --records, --limit ------------------------------------

namespace {

// The arguments, then the format's words, then the table.
std::vector<std::string> Joined(std::vector<std::string> args, const std::string &format, const std::string &table) {
    // Splits the format text at its blanks, as in "csv --values filter", so that an entry may
    // carry options. The table comes last.
    std::istringstream words(format);
    args.push_back("-f");
    for (std::string word; words >> word;) args.push_back(word);
    args.push_back(table);
    return args;
}

}  // namespace

TEST_F(Dbfconv, RecordRangesJoinedAreTheWholeOutput) {
    // Mixed() has deleted records first, in a run and last; "leading" only
    // deleted records before its first live one and after its last; "none"
    // no live record at all. Cuts of every width put a range's edge at
    // each kind of record; a table read through a view (Visual FoxPro)
    // plans windows instead of resumes.
    hostkit::Table leading;
    leading.Field("K", 'N', 3);
    for (int k = 0; k < 12; ++k) {
        leading.Row({std::to_string(k)});
        if (k < 4 || k > 9) leading.Deleted();
    }
    hostkit::Table none;
    none.Field("K", 'N', 3).Row({"1"}).Deleted().Row({"2"}).Deleted();
    const std::vector<std::string> tables = {Table("mixed.dbf", Mixed()), Table("leading.dbf", leading),
                                             Table("none.dbf", none),
                                             Table("fox.dbf", Mixed(0x30, hostkit::TableLayout::VisualFoxPro)),
                                             Sample("inventory.dbf")};
    for (const std::string &t : tables) {
        for (const char *format : {"csv", "tsv", "jsonl", "trace", "csv --values filter"}) {
            const Result whole = Run(Joined({"-j", "1"}, format, t));
            ASSERT_EQ(whole.status, 0) << whole.err;
            for (const int per : {1, 2, 5, 7, 40}) {
                for (const char *jobs : {"1", "4"}) {
                    SCOPED_TRACE(t + " " + format + " parts of " + std::to_string(per) + " -j " + jobs);
                    std::string parts;
                    // Goes up to 24, one more than the largest table has records, so with small
                    // parts some ranges lie past the end and must add nothing. The heading belongs
                    // to the range that starts at 0; if another repeated it, the joined text would
                    // differ.
                    for (int first = 0; first < 24; first += per) {
                        const std::string range = std::to_string(first) + ":" + std::to_string(per);
                        const Result part = Run(Joined({"-j", jobs, "--records", range}, format, t));
                        ASSERT_EQ(part.status, 0) << range << ": " << part.err;
                        parts += part.out;
                    }
                    EXPECT_EQ(parts, whole.out);
                }
            }
        }
    }
    // A table of no records: its header row in the range at its start only.
    hostkit::Table empty;
    // The range at 5 is past the end of a table without records. It gives nothing at all, not even
    // a heading, while the range at 0 gives what the whole conversion gives.
    empty.Field("K", 'N', 3);
    const std::string none0 = Table("empty.dbf", empty);
    for (const char *format : {"csv", "jsonl"}) {
        SCOPED_TRACE(format);
        const Result whole = Run(Joined({}, format, none0));
        EXPECT_EQ(Run(Joined({"--records", "0:5"}, format, none0)).out, whole.out);
        EXPECT_EQ(Run(Joined({"--records", "5:5"}, format, none0)).out, "");
    }
}

TEST_F(Dbfconv, LimitGivesTheFirstRowsAndStopsTheFilter) {
    const std::string mixed = Table("mixed.dbf", Mixed());
    const std::string viewed = Table("fox.dbf", Mixed(0x30, hostkit::TableLayout::VisualFoxPro));
    // Mixed()'s live records: 2-8, 12-15, 17-22 (17 of them).
    struct Case {
        std::vector<std::string> args;
        std::vector<int> ids;
    };
    const std::vector<Case> cases = {
        {{"--limit", "1"}, {2}},
        {{"--limit", "3"}, {2, 3, 4}},
        {{"--limit", "8"}, {2, 3, 4, 5, 6, 7, 8, 12}},
        {{"--limit", "17"}, {2, 3, 4, 5, 6, 7, 8, 12, 13, 14, 15, 17, 18, 19, 20, 21, 22}},
        {{"--limit", "99"}, {2, 3, 4, 5, 6, 7, 8, 12, 13, 14, 15, 17, 18, 19, 20, 21, 22}},
        // A range after the first live record has no header row.
        {{"--limit", "2", "--records", "8:10"}, {12, 13}},
        {{"--limit", "4", "--stop-every", "1"}, {2, 3, 4, 5}},
        {{"--limit", "3", "-j", "4", "--range-records", "2"}, {2, 3, 4}},
    };
    // The limit counts rows and not stored records: 8 rows reach over the deleted records 9 to 11
    // up to ID 12. The range 8:10 covers the IDs 9 to 18, of which 12 and 13 are the first two
    // live ones.
    for (const std::string &t : {mixed, viewed}) {
        for (const Case &c : cases) {
            std::string args;
            for (const std::string &a : c.args) args += a + " ";
            SCOPED_TRACE(t + " " + args);
            std::vector<std::string> run = c.args;
            run.insert(run.end(), {"-f", "tsv", "--columns", "ID", t});
            const Result r = Run(run);
            ASSERT_EQ(r.status, 0) << r.err;
            // A range that starts later than record 0 has no heading, and the one case with
            // --records is such a range.
            std::string expected = c.args.size() > 2 && c.args[2] == "--records" ? "" : "ID\n";
            for (const int id : c.ids) expected += std::to_string(id) + "\n";
            EXPECT_EQ(r.out, expected);
        }
    }
    // The trace ends at the last row's break: the filter was stopped there.
    const Result trace = Run({"-f", "trace", "--limit", "2", mixed});
    ASSERT_EQ(trace.status, 0) << trace.err;
    const Result full = Run({"-f", "trace", mixed});
    EXPECT_LT(trace.out.size(), full.out.size());
    // Compares everything but the last byte of the shorter trace with the beginning of the full
    // one.
    EXPECT_EQ(full.out.compare(0, trace.out.size() - 1, trace.out, 0, trace.out.size() - 1), 0)
        << "a limited trace is the start of the whole one";
#if DBFCONV_WITH_SQLITE
    const std::string db = Path("limited.sqlite");
    ASSERT_EQ(Run({"-f", "sqlite", "-o", db, "--limit", "5", mixed}).status, 0);
    EXPECT_EQ(Query(db, "SELECT group_concat(ID) FROM mixed"), "2,3,4,5,6\n");
#endif
}

TEST_F(Dbfconv, RecordRangesAndLimitsThatCannotBeAreUsageErrors) {
    const std::string t = Table("mixed.dbf", Mixed());
    struct Case {
        std::vector<std::string> args;
        const char *message;
    };
    const std::vector<Case> cases = {
        {{"--records", "5"}, "--records wants FIRST:COUNT"},
        {{"--records", "5:0"}, "--records wants FIRST:COUNT"},
        {{"--records", "a:3"}, "--records wants FIRST:COUNT"},
        {{"--records", "-1:3"}, "--records wants FIRST:COUNT"},
        {{"--records", "0:3", "-f", "table"}, "--records applies to csv, tsv, jsonl and trace"},
        {{"--records", "0:3", "-f", "pgsql"}, "--records applies to csv, tsv, jsonl and trace"},
        {{"--limit", "0"}, "--limit"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> run = c.args;
        run.push_back(t);
        const Result r = Run(run);
        EXPECT_EQ(r.status, 2) << c.args[0] << " " << c.args[1];
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

TEST_F(Dbfconv, DeletedRecordsIncludedOrAloneWithTheirColumn) {
    // Mixed()'s deleted records: 1, 9, 10, 11, 16 and 23.
    const std::vector<int> deleted = {1, 9, 10, 11, 16, 23};
    // The IDs in Mixed() are the record numbers counted from 1, so an ID is enough to tell what
    // its _deleted column must say.
    auto isDeleted = [&](int id) { return std::find(deleted.begin(), deleted.end(), id) != deleted.end(); };
    struct Case {
        const char *which;
        std::vector<std::string> args;  // ways to convert that must give the same rows
        std::vector<int> ids;
    };
    // 1 to 23, all the records of Mixed(), in their order.
    std::vector<int> all(23);
    for (int i = 0; i < 23; ++i) all[static_cast<size_t>(i)] = i + 1;
    const std::vector<Case> cases = {
        {"include", {}, all},
        {"include", {"-j", "4", "--range-records", "3"}, all},
        {"include", {"--stop-every", "2"}, all},
        {"include", {"--limit", "10"}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"only", {}, deleted},
        {"only", {"-j", "4", "--range-records", "2"}, deleted},
        {"only", {"--limit", "2"}, {1, 9}},
    };
    const std::string plain = Table("mixed.dbf", Mixed());
    const std::string fox = Table("fox.dbf", Mixed(0x30, hostkit::TableLayout::VisualFoxPro));
    // The Visual FoxPro copy has the same records but is read through a translated view, so the
    // deletion flags must be found by another way there. The expected rows are the same for both.
    for (const std::string &t : {plain, fox}) {
        for (const Case &c : cases) {
            for (const char *values : {"typed", "filter"}) {
                std::string said;
                for (const std::string &a : c.args) said += a + " ";
                SCOPED_TRACE(t + " --deleted " + c.which + " " + said + values);
                std::vector<std::string> run = {"--deleted", c.which, "--values", values};
                run.insert(run.end(), c.args.begin(), c.args.end());
                run.insert(run.end(), {"-f", "tsv", "--columns", "ID", t});
                const Result r = Run(run);
                ASSERT_EQ(r.status, 0) << r.err;
                const bool typed = std::string(values) == "typed";
                // The heading has _deleted although --columns names ID alone: the column is added
                // by --deleted and is not one of the table's fields.
                std::string expected = "ID\t_deleted\n";
                for (const int id : c.ids) {
                    // Typed values write logicals as true and false, the filter's values as TRUE
                    // and FALSE, and the added column follows the same rule.
                    expected += std::to_string(id) + "\t" +
                                (isDeleted(id) ? (typed ? "true" : "TRUE") : (typed ? "false" : "FALSE")) + "\n";
                }
                EXPECT_EQ(r.out, expected);
            }
        }
    }
    // Every format names the column _deleted, last; the values are the
    // record's own (a deleted record's date, logical and text as stored).
    const Result jsonl = Run({"--deleted", "only", "-f", "jsonl", plain});
    ASSERT_EQ(jsonl.status, 0) << jsonl.err;
    EXPECT_EQ(jsonl.out.substr(0, jsonl.out.find('\n')),
              R"({"ID":1,"NAME":"row 1","WHEN":"2024-01-02","OK":true,"_deleted":true})");
    const Result csv = Run({"--deleted", "include", "-f", "csv", plain});
    EXPECT_EQ(csv.out.substr(0, csv.out.find("\r\n")), "ID,NAME,WHEN,OK,_deleted");
    const Result table = Run({"--deleted", "include", "-f", "table", plain});
    EXPECT_EQ(table.out.substr(0, table.out.find('\n')).find("_deleted") != std::string::npos, true) << table.out;
#if DBFCONV_WITH_SQLITE
    const std::string db = Path("deleted.sqlite");
    ASSERT_EQ(Run({"-f", "sqlite", "-o", db, "--deleted", "include", plain}).status, 0);
    EXPECT_EQ(Query(db, "SELECT group_concat(ID) FROM mixed WHERE _deleted"), "1,9,10,11,16,23\n");
#endif
    // The record ranges of --deleted include join to its whole output.
    const Result whole = Run({"--deleted", "include", "-f", "csv", plain});
    std::string parts;
    // Six ranges of four records, the last of them reaching past record 23. As deleted records are
    // rows here, the parts hold four rows each up to the end.
    for (int first = 0; first < 23; first += 4) {
        parts += Run({"--deleted", "include", "--records", std::to_string(first) + ":4", "-f", "csv", plain}).out;
    }
    EXPECT_EQ(parts, whole.out);
    // A field named _deleted keeps its name; the column's key is unique.
    hostkit::Table named;
    // _DELETED and _deleted are one name without regard to case. The field keeps its name, and the
    // added column becomes _deleted_2, so a JSON object has no two such keys.
    named.Field("_DELETED", 'C', 3).Row({"abc"});
    const Result keyed = Run({"--deleted", "include", "-f", "jsonl", Table("named.dbf", named)});
    EXPECT_EQ(keyed.out, "{\"_DELETED\":\"abc\",\"_deleted_2\":false}\n");
    // A table of no records: the column all the same.
    hostkit::Table empty;
    empty.Field("ID", 'N', 3);
    const std::string nothing = Table("empty.dbf", empty);
    EXPECT_EQ(Run({"--deleted", "include", nothing}).out, "ID,_deleted\r\n");
    EXPECT_EQ(Run({"--deleted", "only", "-f", "tsv", "--columns", "id", nothing}).out, "ID\t_deleted\n");
#if DBFCONV_WITH_SQLITE
    const std::string emptyDb = Path("empty.sqlite");
    ASSERT_EQ(Run({"-f", "sqlite", "-o", emptyDb, "--deleted", "include", nothing}).status, 0);
    EXPECT_EQ(Query(emptyDb, "SELECT name FROM pragma_table_info('empty')"), "ID\n_deleted\n");
#endif
    // Fields longer than their records: each record is read at its own
    // place all the same, B cut to the byte the record holds, and each
    // record's flag is the one at its place.
    hostkit::Table overlong;
    overlong.Field("A", 'C', 4).Field("B", 'C', 4).RecordLength(6);
    // Each record has the flag and five bytes: four for A and one of the four for B. The second
    // record is live between two deleted ones, so a flag read at a wrong place would change the
    // last column or drop the wrong row.
    overlong.RawRow("abcde").Deleted().RawRow("fghij").RawRow("klmno").Deleted();
    const std::string cut = Table("overlong.dbf", overlong);
    const Result included = Run({"--deleted", "include", cut});
    EXPECT_EQ(included.status, 0) << included.err;
    EXPECT_EQ(included.out, "A,B,_deleted\r\nabcd,e,true\r\nfghi,j,false\r\nklmn,o,true\r\n");
    EXPECT_EQ(Run({"--deleted", "only", "-q", cut}).out, "A,B,_deleted\r\nabcd,e,true\r\nklmn,o,true\r\n");
}

TEST_F(Dbfconv, ADbase2TableConvertsAsItsDbase3Twin) {
    // The same fields and records in both layouts; deleted records first,
    // in a run and last.
    auto built = [](uint8_t version, hostkit::TableLayout layout) {
        // The first record, two in a row and the last are deleted. The names contain a comma, the
        // numbers have two decimals and the logicals are true, false and unknown in turn, so both
        // layouts meet quoting, padding and null values alike.
        hostkit::Table t(version);
        t.Layout(layout).Field("NAME", 'C', 12).Field("QTY", 'N', 6, 2).Field("OK", 'L', 1);
        for (int i = 0; i < 40; ++i) {
            t.Row({i % 6 == 0 ? "" : "item, " + std::to_string(i), std::to_string(i * 7 % 100) + ".25",
                   i % 3 == 0 ? "T" : (i % 3 == 1 ? "n" : "?")});
            if (i == 0 || i == 13 || i == 14 || i == 39) t.Deleted();
        }
        return t;
    };
    const std::string two = Table("two.dbf", built(0x02, hostkit::TableLayout::Dbase2));
    const std::string three = Table("three.dbf", built(0x03, hostkit::TableLayout::Plain));
    const std::vector<std::vector<std::string>> ways = {
        {}, {"-j", "4", "--range-records", "3"}, {"--values", "filter"}, {"--deleted", "include"},
        {"--records", "10:9"}, {"--limit", "5"}, {"--columns", "OK,NAME"}};
    for (const char *format : {"csv", "tsv", "jsonl", "table", "pgsql"}) {
        for (const std::vector<std::string> &way : ways) {
            // --records is refused for the aligned table and the PostgreSQL dump, so these
            // combinations are left out.
            if (way.size() > 1 && way[0] == "--records" && (std::string(format) == "table" ||
                                                            std::string(format) == "pgsql")) {
                continue;
            }
            std::string said;
            for (const std::string &w : way) said += w + " ";
            SCOPED_TRACE(std::string(format) + " " + said);
            std::vector<std::string> args = way;
            args.insert(args.end(), {"-f", format});
            std::vector<std::string> a2 = args, a3 = args;
            a2.push_back(two);
            a3.push_back(three);
            const Result r2 = Run(a2);
            ASSERT_EQ(r2.status, 0) << r2.err;
            const Result r3 = Run(a3);
            ASSERT_EQ(r3.status, 0) << r3.err;
            std::string expected = r3.out;
            // A dump names its table for its file.
            for (size_t at = expected.find("three"); at != std::string::npos; at = expected.find("three", at)) {
                expected.replace(at, 5, "two");
            }
            EXPECT_EQ(r2.out, expected);
            EXPECT_EQ(r2.err, "");
        }
    }
    const Result info = Run({"--info", two});
    // The version byte, the layout, the header length and the date all come from the dBase II
    // header as it is stored, not from the translated form that the filter is given.
    EXPECT_NE(info.out.find("version byte       0x02 (dBase II)"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("layout             dBase II, read through a translated view"), std::string::npos)
        << info.out;
    EXPECT_NE(info.out.find("header length      521"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("last update        1984-01-01"), std::string::npos) << info.out;
}
