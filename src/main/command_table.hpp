// The command table: each command's name, where it runs, and its handler,
// which decodes its arguments by key, runs the body and writes the result.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "main/ipc/answer.hpp"
#include "main/ipc/args.hpp"

namespace brivet {

struct AppState;
class AppHandle;

enum class Mode {
    sync,      // on the event-loop thread, before the dispatcher returns
    async,     // on the task pool
    blocking,  // on the blocking pool: short waits the user sits through (a save, a dialog)
    long_job,  // on the long-job pool: transfers, encodes and scans, which can take minutes
    lookup,    // on the look-up pool: application icons, which a page asks for by the dozen
};

struct CommandContext {
    AppState& state;
    AppHandle& app;
    std::string window;  // label of the calling window
};

using CommandHandler = std::function<ipc::Answer(CommandContext&, const ipc::Args&)>;

struct CommandSpec {
    std::string name;
    Mode mode;
    CommandHandler run;
};

class CommandTable {
public:
    void add(CommandSpec spec);
    const CommandSpec* find(const std::string& name) const;
    std::vector<std::string> names() const;

private:
    std::map<std::string, CommandSpec> commands_;
};

}  // namespace brivet
