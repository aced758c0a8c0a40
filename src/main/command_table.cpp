/*
 * Keeps commands in a std::map keyed by name, so names() comes out sorted. add throws
 * std::logic_error on a duplicate name, and find answers null for an unknown one.
 */
#include "main/command_table.hpp"

#include <stdexcept>

namespace brivet {

void CommandTable::add(CommandSpec spec) {
    auto name = spec.name;
    if (!commands_.emplace(name, std::move(spec)).second) {
        throw std::logic_error("command registered twice: " + name);
    }
}

const CommandSpec* CommandTable::find(const std::string& name) const {
    auto it = commands_.find(name);
    return it == commands_.end() ? nullptr : &it->second;
}

std::vector<std::string> CommandTable::names() const {
    std::vector<std::string> out;
    for (const auto& [name, spec] : commands_) out.push_back(name);
    return out;
}

}  // namespace brivet
