/*
 * Turns a page's call text into a PageCall. The text must parse strictly as a JSON object with a
 * string "cmd"; every other key is optional.
 */
#include "platform/linux/page_call_message.hpp"

#include "base/json.hpp"

namespace brivet {

Result<platform::PageCall> page_call_from_message(std::string_view text, std::string window,
                                                  bool message_names_window) {
    auto message = parse_json_strict(text);
    if (!message) return failf("invalid call: {}", message.error().chained());
    if (!message->is_object()) return fail("invalid call: not an object");
    auto cmd = message->find("cmd");
    if (cmd == message->end() || !cmd->is_string()) return fail("invalid call: no command name");
    platform::PageCall call;
    call.command = cmd->get<std::string>();
    auto args = message->find("args");
    // A missing "args" becomes "{}". An "args" of any JSON type is passed on re-serialised.
    call.args_json = args != message->end() ? args->dump() : "{}";
    auto bytes = message->find("bytes");
    // Only a boolean true sets the flag; a missing key, false or any other type leaves it off.
    call.bytes_payload = bytes != message->end() && bytes->is_boolean() && bytes->get<bool>();
    call.window = std::move(window);
    if (message_names_window) {
        if (auto named = message->find("window"); named != message->end() && named->is_string()) {
            call.window = named->get<std::string>();
        }
    }
    return call;
}

}  // namespace brivet
