/*
 * Tests search-path lookup. search_path_folders splits a PATH-style value into its absolute
 * entries. find_program_on_path returns the first of those folders that holds an executable file
 * or a link to one with exactly the given name. find_on_search_path asks a callback about each
 * folder in turn and stops at the first answer. Relative entries are dropped, and switching the
 * working folder makes that visible.
 */
#include "base/search_path.hpp"

#include <gtest/gtest.h>

#include "support/test_env.hpp"

namespace brivet {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;
using testing::spit;

// Writes a tiny shell script and then sets its permissions, so this one helper makes both runnable
// and non-runnable files.
void make_file(const fs::path& p, fs::perms perms) {
    fs::create_directories(p.parent_path());
    spit(p, "#!/bin/sh\nexit 0\n");
    fs::permissions(p, perms);
}

// The working folder for one test: relative PATH entries would resolve here.
class InFolder {
public:
    // Remembers the previous working folder before switching, so the destructor can restore it and
    // later tests are unaffected.
    explicit InFolder(const fs::path& folder) : old_(fs::current_path()) { fs::current_path(folder); }
    ~InFolder() { fs::current_path(old_); }

private:
    fs::path old_;
};

TEST(SearchPath, FoldersAreTheAbsoluteEntriesInOrder) {
    // The empty entries, "relative" and "./bin" are dropped, and the two absolute entries keep
    // their order.
    EXPECT_EQ(search_path_folders("/usr/bin::relative:./bin:/opt/x:"), (std::vector<fs::path>{"/usr/bin", "/opt/x"}));
    EXPECT_TRUE(search_path_folders("").empty());
}

TEST(SearchPath, WhatCountsAsAProgram) {
    ScratchDir dir;
    make_file(dir / "runnable" / "tool", fs::perms::owner_all);
    make_file(dir / "text" / "tool", fs::perms::owner_read | fs::perms::owner_write);
    fs::create_directories(dir / "folder" / "tool");
    make_file(dir / "rel" / "tool", fs::perms::owner_all);
    fs::create_directories(dir / "linked");
    fs::create_symlink(dir / "runnable" / "tool", dir / "linked" / "tool");
    // With the scratch folder as the working folder, "rel" would resolve to the tool made there,
    // so its not being found shows that relative entries are ignored.
    InFolder here(dir.path());
    struct Case {
        std::string path_value;
        std::string name;
        std::optional<fs::path> found;
    };
    const std::string runnable = (dir / "runnable").string(), text = (dir / "text").string(),
                      folder = (dir / "folder").string(), linked = (dir / "linked").string();
    for (const Case& c : std::vector<Case>{
             {runnable, "tool", dir / "runnable" / "tool"},
             {text + ":" + runnable, "tool", dir / "runnable" / "tool"},    // no execute bit: passed over
             {folder + ":" + runnable, "tool", dir / "runnable" / "tool"},  // a folder is no program
             {linked, "tool", dir / "linked" / "tool"},                     // a link to a program is one
             {"rel", "tool", std::nullopt},                                 // never the working folder's
             {"rel:" + runnable, "tool", dir / "runnable" / "tool"},
             {runnable, "TOOL", std::nullopt},  // names are exact
             {runnable, "../runnable/tool", std::nullopt},
             {runnable, "", std::nullopt},
             {"", "tool", std::nullopt},
         }) {
        EXPECT_EQ(find_program_on_path(c.path_value, c.name), c.found) << c.path_value << " " << c.name;
    }
}

TEST(SearchPath, FoldersAreAskedInOrderUntilOneAnswers) {
    std::vector<fs::path> asked;
    auto found = find_on_search_path("/a:/b:/c", [&](const fs::path& folder) -> std::optional<fs::path> {
        asked.push_back(folder);
        if (folder == "/b") return folder / "hit";
        return std::nullopt;
    });
    EXPECT_EQ(found, fs::path("/b/hit"));
    // Only /a and /b are asked: the search stops at the first folder that answers, so /c is never
    // visited.
    EXPECT_EQ(asked, (std::vector<fs::path>{"/a", "/b"}));
}

}  // namespace
}  // namespace brivet
