// Shared test helpers: a scratch folder removed at the end of a test, and an
// environment variable set for the scope of a test.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace brivet::testing {

namespace fs = std::filesystem;

class ScratchDir {
public:
    ScratchDir() {
        std::string templ = (fs::temp_directory_path() / "brivet-test-XXXXXX").string();
        // mkdtemp replaces the trailing XXXXXX in templ in place with unique characters and
        // creates that folder, so the buffer must be writable, hence data() on a local string.
        path_ = fs::path(::mkdtemp(templ.data()));
    }
    ~ScratchDir() {
        std::error_code ec;
        // The error_code overload keeps the destructor from throwing; a folder that cannot be
        // removed is simply left behind.
        fs::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / name; }

private:
    fs::path path_;
};

class ScopedEnv {
public:
    ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
        // The old value is saved only if the variable was set, so the destructor unsets a variable
        // that did not exist before rather than leaving it empty.
        if (const char* old = ::getenv(name_.c_str())) old_ = old;
        // nullopt means the variable is unset for the scope; an empty string still counts as set.
        if (value) {
            ::setenv(name_.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name_.c_str());
        }
    }
    ~ScopedEnv() {
        if (old_) {
            ::setenv(name_.c_str(), old_->c_str(), 1);
        } else {
            ::unsetenv(name_.c_str());
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

inline std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    // Reads the whole file as raw bytes; a file that cannot be opened gives an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void spit(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary);
    // Opening truncates any existing file, and binary mode keeps the bytes unchanged.
    out << bytes;
}

}  // namespace brivet::testing
