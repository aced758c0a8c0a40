/*
 * Writes or removes the XDG autostart entry for the running executable, which it finds through
 * /proc/self/exe. The Exec value is built in two layers: the path is first quoted as an Exec
 * argument, and the quoted text is then escaped as a desktop-entry string value. set_enabled first
 * tries to delete dulo.desktop and ignores the result. It then writes brivet.desktop atomically,
 * or deletes it.
 */
#include "platform/linux/autostart_xdg.hpp"

#include <cstdlib>
#include <system_error>

#include "base/files.hpp"

namespace brivet {

namespace {

// A quoted Exec argument, then the escapes of a Desktop Entry string value.
std::string exec_value(std::string_view exe) {
    std::string quoted = "\"";
    for (char c : exe) {
        // Inside an Exec quoted argument, the double quote, backtick, dollar sign and backslash
        // must carry a backslash.
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted.push_back('\\');
        // A percent sign is doubled so it is not read as a field code.
        if (c == '%') quoted.push_back('%');
        quoted.push_back(c);
    }
    quoted.push_back('"');
    std::string value;
    // The second layer doubles every backslash, so the path /a"b becomes "/a\"b" and then "/a\\"b"
    // in the file.
    for (char c : quoted) {
        switch (c) {
            case '\\':
                value += "\\\\";
                break;
            case '\n':
                value += "\\n";
                break;
            case '\t':
                value += "\\t";
                break;
            case '\r':
                value += "\\r";
                break;
            default:
                value.push_back(c);
        }
    }
    return value;
}

std::string env_or_empty(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

}  // namespace

std::filesystem::path autostart_folder() {
    std::string config = env_or_empty("XDG_CONFIG_HOME");
    // An unset or relative XDG_CONFIG_HOME falls back to HOME/.config; with HOME unset too, this
    // becomes /.config.
    if (config.empty() || config.front() != '/') config = env_or_empty("HOME") + "/.config";
    return std::filesystem::path(config) / "autostart";
}

std::string autostart_entry(std::string_view exe) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Brivet\n"
           "Comment=Game-clip recorder\n"
           "Exec=" +
           exec_value(exe) +
           "\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

Result<void> XdgAutostart::set_enabled(bool enabled) {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return fail(Error::os(ec.value()).context("could not locate the Brivet executable"));

    std::filesystem::path folder = autostart_folder();
    // create_directories and remove below reset ec, so an error from this removal never reaches
    // the caller.
    std::filesystem::remove(folder / "dulo.desktop", ec);  // the earlier name; whatever happens

    std::filesystem::path entry = folder / "brivet.desktop";
    if (enabled) {
        std::filesystem::create_directories(folder, ec);
        if (ec) return fail(Error::os(ec.value()).context("could not write the autostart entry"));
        auto written = write_file_atomic(entry, autostart_entry(exe.string()));
        if (!written) return fail(std::move(written.error()).context("could not write the autostart entry"));
        return {};
    }
    // Removing an entry that does not exist leaves ec clear, so disabling twice succeeds.
    std::filesystem::remove(entry, ec);
    if (ec) return fail(Error::os(ec.value()).context("could not write the autostart entry"));
    return {};
}

}  // namespace brivet
