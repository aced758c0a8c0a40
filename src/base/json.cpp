/*
 * Parses JSON text into a Json value through a SAX handler that builds the tree itself, so that
 * repeated keys and over-deep nesting are refused while the text is read, and writes or describes
 * values. StrictSax keeps a stack of pointers to the open containers, with a parallel stack of key
 * sets. Each scalar or new container goes into the container on top, or becomes the root when the
 * stack is empty. parse_json_strict runs sax_parse over the handler and turns its recorded
 * duplicate key or message into a bad_input failure.
 */
#include "base/json.hpp"

#include <set>
#include <vector>

namespace brivet {
namespace {

// Builds a DOM like nlohmann's own parser, but remembers the keys of every
// open object so that a repeated key can be refused, and stops at the first
// object or array nested deeper than the limit: writing or walking a value
// recurses once per level, so depth from outside is bounded before any value
// exists.
class StrictSax {
public:
    // root is written through the reference, so it must outlive the parse; max_depth counts open
    // objects and arrays together.
    StrictSax(Json& root, std::size_t max_depth) : root_(root), max_depth_(max_depth) {}

    bool null() { return put(Json(nullptr)); }
    bool boolean(bool v) { return put(Json(v)); }
    bool number_integer(Json::number_integer_t v) { return put(Json(v)); }
    bool number_unsigned(Json::number_unsigned_t v) { return put(Json(v)); }
    bool number_float(Json::number_float_t v, const std::string&) { return put(Json(v)); }
    bool string(std::string& v) { return put(Json(std::move(v))); }
    bool binary(Json::binary_t& v) { return put(Json(std::move(v))); }

    bool start_object(std::size_t) {
        // enter() runs before anything is placed, so with max_depth 64 the 64th nested opening
        // sees 63 open containers and passes, while the 65th sees 64 and fails.
        if (!enter()) return false;
        // Pointers on the stack stay valid while their container is open: only the top container
        // grows, and its parent gets nothing new until it closes.
        Json* slot = place(Json::object());
        stack_.push_back(slot);
        // Arrays push an empty key set too, so keys_ pairs one for one with stack_ and end_array
        // can pop both.
        keys_.emplace_back();
        return true;
    }
    bool key(std::string& k) {
        // insert().second is false for a key already seen in this object; the key is kept so the
        // caller can name it.
        if (!keys_.back().insert(k).second) {
            duplicate_ = k;
            return false;
        }
        // Kept until the value arrives; place() reads it only when the top container is an object.
        pending_key_ = k;
        return true;
    }
    bool end_object() {
        stack_.pop_back();
        keys_.pop_back();
        return true;
    }
    bool start_array(std::size_t) {
        if (!enter()) return false;
        Json* slot = place(Json::array());
        stack_.push_back(slot);
        keys_.emplace_back();
        return true;
    }
    bool end_array() {
        stack_.pop_back();
        keys_.pop_back();
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) {
        message_ = ex.what();
        return false;
    }

    const std::string& duplicate() const { return duplicate_; }
    const std::string& message() const { return message_; }

private:
    bool enter() {
        if (stack_.size() < max_depth_) return true;
        message_ = fmt::format("nested deeper than {} levels", max_depth_);
        return false;
    }
    bool put(Json v) {
        place(std::move(v));
        return true;
    }
    // With no open container the value becomes the root; in an array it is appended; otherwise it
    // is stored under pending_key_. start_object and start_array push the returned pointer.
    Json* place(Json v) {
        if (stack_.empty()) {
            root_ = std::move(v);
            return &root_;
        }
        Json& parent = *stack_.back();
        if (parent.is_array()) {
            parent.push_back(std::move(v));
            return &parent.back();
        }
        // operator[] creates the member; a repeated key never gets here because key() has already
        // stopped the parse.
        Json& slot = parent[pending_key_];
        slot = std::move(v);
        return &slot;
    }

    Json& root_;
    std::size_t max_depth_;
    std::vector<Json*> stack_;
    std::vector<std::set<std::string>> keys_;
    std::string pending_key_;
    std::string duplicate_;
    std::string message_;
};

}  // namespace

Result<Json> parse_json_strict(std::string_view text, std::size_t max_depth) {
    Json root;
    StrictSax sax(root, max_depth);
    // The final true makes the parse strict, so text after the one value is an error.
    bool ok = Json::sax_parse(text.begin(), text.end(), &sax, nlohmann::detail::input_format_t::json, true);
    // Checked before ok, because a refusal from key() also makes ok false and leaves message_
    // empty; this order keeps the duplicate's own message.
    if (!sax.duplicate().empty()) return failf(ErrorKind::bad_input, "duplicate key `{}`", sax.duplicate());
    // A stop with no recorded reason is reported as plain invalid JSON.
    if (!ok) return fail(ErrorKind::bad_input, sax.message().empty() ? std::string("invalid JSON") : sax.message());
    return root;
}

std::string to_json_text(const OrderedJson& value) {
    return value.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace);
}

std::string to_json_text(const Json& value) {
    return value.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace);
}

std::string to_json_pretty(const OrderedJson& value) {
    return value.dump(2, ' ', false, nlohmann::detail::error_handler_t::replace);
}

std::string describe_json_value(const Json& v) {
    switch (v.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::boolean:
            return fmt::format("boolean `{}`", v.get<bool>());
        case Json::value_t::string:
            // Going through to_json_text quotes and escapes the string, so hi reads as string
            // "hi".
            return fmt::format("string {}", to_json_text(v));
        case Json::value_t::number_integer:
            return fmt::format("integer `{}`", v.get<std::int64_t>());
        case Json::value_t::number_unsigned:
            // Unsigned values are read as uint64 so that numbers above the int64 range print
            // exactly.
            return fmt::format("integer `{}`", v.get<std::uint64_t>());
        case Json::value_t::number_float:
            return fmt::format("floating point `{}`", to_json_text(v));
        case Json::value_t::array:
            return "sequence";
        case Json::value_t::object:
            return "map";
        default:
            // Covers the kinds not named above, such as binary.
            return "a value";
    }
}

}  // namespace brivet
