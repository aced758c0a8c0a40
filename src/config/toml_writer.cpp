// Our own writer: the document layout is an external contract (one blank line
// between tables, arrays one value per line, the string form chosen by a
// fixed preference) that no TOML library lays out exactly.
#include "config/toml_writer.hpp"

#include <cmath>
#include <vector>

#include "base/files.hpp"
#include "base/unicode_text.hpp"
#include "config/number_text.hpp"

namespace brivet {
namespace {

bool is_control(unsigned char c) { return (c < 0x20 && c != '\t' && c != '\n') || c == 0x7F; }

struct StringFacts {
    bool double_quote = false;
    bool apostrophe = false;
    bool backslash = false;
    bool control = false;
    bool line_feed = false;
    bool three_double_quotes = false;
    bool three_apostrophes = false;
};

StringFacts facts_of(std::string_view text) {
    StringFacts f;
    int run_dq = 0, run_ap = 0;
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        run_dq = c == '"' ? run_dq + 1 : 0;
        run_ap = c == '\'' ? run_ap + 1 : 0;
        if (run_dq >= 3) f.three_double_quotes = true;
        if (run_ap >= 3) f.three_apostrophes = true;
        if (c == '"') f.double_quote = true;
        if (c == '\'') f.apostrophe = true;
        if (c == '\\') f.backslash = true;
        if (c == '\n') f.line_feed = true;
        if (is_control(c)) f.control = true;
    }
    return f;
}

std::string escaped(std::string_view text, bool multi_line) {
    std::string out;
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case 0x08:
                out += "\\b";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += multi_line ? "\n" : "\\n";
                break;
            case 0x0C:
                out += "\\f";
                break;
            case '\r':
                out += "\\r";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            default:
                if (is_control(c)) {
                    out += fmt::format("\\u{:04X}", static_cast<unsigned>(c));
                } else {
                    out += ch;
                }
        }
    }
    return out;
}

std::string key_line(std::string_view key, std::string_view value) { return fmt::format("{} = {}\n", key, value); }

std::string string_array(const std::vector<std::string>& items) {
    if (items.empty()) return "[]";
    if (items.size() == 1) return "[" + toml_string(items[0]) + "]";
    std::string out = "[\n";
    for (const auto& item : items) out += "    " + toml_string(item) + ",\n";
    out += "]";
    return out;
}

const char* boolean(bool b) { return b ? "true" : "false"; }

template <class App>
std::string app_table(std::string_view header, const App& app) {
    return fmt::format("[[{}]]\n", header) + key_line("name", toml_string(app.name)) +
           key_line("exe", toml_string(app.exe)) + key_line("path", toml_string(app.path));
}

}  // namespace

std::string toml_string(std::string_view text) {
    StringFacts f = facts_of(text);
    std::string lead = f.line_feed ? "\n" : "";
    if (!f.double_quote && !f.backslash && !f.control && !f.line_feed) return "\"" + std::string(text) + "\"";
    if (!f.apostrophe && !f.control && !f.line_feed) return "'" + std::string(text) + "'";
    if (!f.backslash && !f.control && !f.three_double_quotes) return "\"\"\"" + lead + std::string(text) + "\"\"\"";
    if (!f.control && !f.three_apostrophes) return "'''" + lead + std::string(text) + "'''";
    if (f.line_feed) return "\"\"\"" + lead + escaped(text, true) + "\"\"\"";
    return "\"" + escaped(text, false) + "\"";
}

std::string toml_float(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    return float_with_point(value);
}

Result<std::string> config_to_toml(const Config& c) {
    std::string root;
    std::vector<std::string> tables;
    auto u32 = [](std::uint32_t v) { return std::to_string(v); };

    root += key_line("buffer_secs", u32(c.buffer_secs));
    root += key_line("fps", u32(c.fps));
    root += key_line("qp", u32(c.qp));
    root += key_line("keyframe_interval_secs", u32(c.keyframe_interval_secs));
    if (c.width) root += key_line("width", u32(*c.width));
    if (c.height) root += key_line("height", u32(*c.height));
    root += key_line("hotkey", toml_string(c.hotkey));
    if (c.clip_dir) {
        const std::string& text = c.clip_dir->native();
        if (!is_valid_utf8(text)) return fail("path contains invalid UTF-8 characters");
        root += key_line("clip_dir", toml_string(text));
    }
    root += key_line("clip_name_template", toml_string(c.clip_name_template));
    if (c.audio_apps.empty()) root += key_line("audio_apps", "[]");
    for (const auto& app : c.audio_apps) tables.push_back(app_table("audio_apps", app));
    if (c.game_apps.empty()) root += key_line("game_apps", "[]");
    for (const auto& app : c.game_apps) tables.push_back(app_table("game_apps", app));
    root += key_line("game_hud_enabled", boolean(c.game_hud_enabled));
    root += key_line("capture_desktop_audio", boolean(c.capture_desktop_audio));
    root += key_line("capture_microphone", boolean(c.capture_microphone));
    if (c.storage_limit_gb) root += key_line("storage_limit_gb", toml_float(*c.storage_limit_gb));
    if (c.retention_days) root += key_line("retention_days", u32(*c.retention_days));
    root += key_line("retention_requires_upload", boolean(c.retention_requires_upload));
    root += key_line("clip_sound", toml_string(c.clip_sound));
    root += key_line("discord_webhook", toml_string(c.discord_webhook));
    if (c.share_targets.empty()) root += key_line("share_targets", "[]");
    for (const auto& t : c.share_targets) {
        tables.push_back("[[share_targets]]\n" + key_line("name", toml_string(t.name)) +
                         key_line("url", toml_string(t.url)));
    }
    root += key_line("minimize_to_tray", boolean(c.minimize_to_tray));
    root += key_line("launch_at_login", boolean(c.launch_at_login));

    const CloudConfig& cl = c.cloud;
    tables.push_back(
        "[cloud]\n" + key_line("enabled", boolean(cl.enabled)) + key_line("account_id", toml_string(cl.account_id)) +
        key_line("endpoint", toml_string(cl.endpoint)) + key_line("bucket", toml_string(cl.bucket)) +
        key_line("access_key_id", toml_string(cl.access_key_id)) +
        key_line("secret_access_key", toml_string(cl.secret_access_key)) +
        key_line("public_base_url", toml_string(cl.public_base_url)) + key_line("region", toml_string(cl.region)) +
        key_line("pause_while_gaming", boolean(cl.pause_while_gaming)));
    const TranscriptionConfig& tr = c.transcription;
    tables.push_back("[transcription]\n" + key_line("enabled", boolean(tr.enabled)) +
                     key_line("whisper_bin", toml_string(tr.whisper_bin)) +
                     key_line("model_path", toml_string(tr.model_path)) +
                     key_line("extra_args", string_array(tr.extra_args)));

    std::string out = root;
    for (const auto& table : tables) out += "\n" + table;
    return out;
}

}  // namespace brivet
