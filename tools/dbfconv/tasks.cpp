#include "tasks.h"

#include <filesystem>
#include <map>

#include "file_identity.h"
#include "formats.h"

namespace dbfconv {

namespace {

// A conversion that wrote over one of its inputs would destroy it: the
// message for the first output that is the same file as an input, else "".
std::string OutputThatIsAnInput(const std::vector<TableTask> &tasks, const std::vector<std::string> &tables) {
    std::vector<std::pair<FileIdentity, const std::string *>> inputs;
    for (const std::string &table : tables) {
        if (const auto identity = IdentifyFile(table)) inputs.emplace_back(*identity, &table);
    }
    for (const TableTask &task : tasks) {
        if (task.outputPath.empty()) continue;
        const auto identity = IdentifyFile(task.outputPath);  // none: a file yet to be made
        if (!identity) continue;
        for (const auto &[input, table] : inputs) {
            if (input == *identity) {
                return "the output " + task.outputPath + " is the same file as the table " + *table +
                       ", which writing it would destroy";
            }
        }
    }
    return "";
}

}  // namespace

std::string MakeTasks(const Settings &settings, const std::vector<std::string> &tables, bool info,
                      std::vector<TableTask> *tasks) {
    const bool oneDatabase = settings.outputDir.empty() && settings.format == OutputFormat::Sqlite;
    std::map<std::string, std::string> claimed;
    for (const std::string &table : tables) {
        TableTask task;
        task.path = table;
        task.tableName = std::filesystem::path(table).stem().string();
        if (!settings.outputDir.empty()) {
            task.outputPath =
                (std::filesystem::path(settings.outputDir) / (task.tableName + "." + ExtensionOf(settings.format)))
                    .string();
        } else {
            task.outputPath = settings.output;
        }
        const std::string key = oneDatabase ? SqlFolded(task.tableName) : task.outputPath;
        if (!info && !key.empty()) {
            auto [at, inserted] = claimed.emplace(key, table);
            if (!inserted && oneDatabase) {
                return table + " and " + at->second + " would both write the table " + task.tableName + " of " +
                       settings.output + " (SQLite does not tell table names apart by letter case)";
            }
            if (!inserted) return table + " and " + at->second + " would both write " + key;
        }
        tasks->push_back(task);
    }
    if (!info) {
        const std::string overwritten = OutputThatIsAnInput(*tasks, tables);
        if (!overwritten.empty()) return overwritten;
    }
    if (tasks->size() == 1) (*tasks)[0].allowRanges = true;  // one table may be split into ranges
    return "";
}

}  // namespace dbfconv
