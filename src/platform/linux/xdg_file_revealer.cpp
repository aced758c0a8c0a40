/*
 * Shows a file in the desktop's file manager, or opens a folder there, by running the freedesktop
 * command-line tools as child processes. reveal first asks the FileManager1 service on the session
 * bus to show the file selected, through gdbus and then dbus-send. Only when neither call succeeds
 * does it fall back to xdg-open on the containing folder. xdg-open is started without waiting, and
 * a detached thread collects its exit.
 */
#include "platform/linux/xdg_file_revealer.hpp"

#include <thread>

#include "base/named_thread.hpp"
#include "base/process.hpp"

namespace brivet::platform {
namespace {

namespace fs = std::filesystem;

fs::path absolute_or_same(const fs::path& p) {
    std::error_code ec;
    fs::path abs = fs::absolute(p, ec);
    // When the path cannot be made absolute it is returned unchanged. Otherwise "." and ".." are
    // folded away without resolving links, so "/a/./b/../c" becomes "/a/c".
    return ec ? p : abs.lexically_normal();
}

// Runs a D-Bus call to completion; true when it succeeded.
bool call_succeeds(const Command& cmd) {
    auto out = run_process(cmd);
    return out && out->status.success();
}

bool show_items(const std::string& uri) {
    Command gdbus = command_for("gdbus");
    gdbus.args = {"call",
                  "--session",
                  "--timeout",
                  "5",
                  "--dest",
                  "org.freedesktop.FileManager1",
                  "--object-path",
                  "/org/freedesktop/FileManager1",
                  "--method",
                  "org.freedesktop.FileManager1.ShowItems",
                  "['" + uri + "']",
                  "''"};
    // A failure to start gdbus, or a non-zero exit, moves on to dbus-send with the same ShowItems
    // call.
    if (call_succeeds(gdbus)) return true;
    Command send = command_for("dbus-send");
    send.args = {"--session",
                 "--print-reply",
                 "--reply-timeout=5000",
                 "--dest=org.freedesktop.FileManager1",
                 "/org/freedesktop/FileManager1",
                 "org.freedesktop.FileManager1.ShowItems",
                 "array:string:" + uri,
                 "string:"};
    return call_succeeds(send);
}

// Starts xdg-open on a folder without waiting for the file manager; a
// thread reaps it.
Result<void> xdg_open(const fs::path& folder) {
    Command cmd = command_for("xdg-open");
    cmd.arg(folder.string());
    auto child = Child::spawn(cmd, SpawnOptions{Stdio::null, Stdio::null, Stdio::null});
    if (!child) {
        const Error& e = child.error();
        // Keeps only the OS error code when the spawn error carries one; otherwise the error is
        // passed on as it is.
        return fail(e.os_code() != 0 ? Error::os(e.os_code()) : e);
    }
    // The detached thread owns the child and waits on it, so the exited process is reaped while
    // reveal returns at once.
    start_named_thread("reveal-wait", [c = std::move(*child)]() mutable { (void)c.wait(); }).detach();
    return {};
}

}  // namespace

std::string strict_file_uri(const fs::path& absolute_path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (unsigned char c : absolute_path.native()) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                     c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            // Each other byte becomes "%" and two upper-case hex digits: a space becomes "%20" and
            // a byte 0xC3 becomes "%C3".
            uri += kHex[c >> 4];
            uri += kHex[c & 15];
        }
    }
    return uri;
}

Result<void> XdgFileRevealer::reveal(const fs::path& file) {
    fs::path abs = absolute_or_same(file);
    if (show_items(strict_file_uri(abs))) return {};
    // No file manager answers on the session bus: open the folder instead.
    return xdg_open(abs.has_parent_path() ? abs.parent_path() : abs);
}

Result<void> XdgFileRevealer::open_folder(const fs::path& folder) { return xdg_open(absolute_or_same(folder)); }

}  // namespace brivet::platform
