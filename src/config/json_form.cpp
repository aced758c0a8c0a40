#include "config/json_form.hpp"

#include <cmath>
#include <optional>
#include <string_view>
#include <vector>

#include "base/files.hpp"
#include "base/unicode_text.hpp"
#include "config/record_keys.hpp"

namespace brivet {
namespace {

using Problem = std::optional<Error>;

Error invalid_type(const Json& v, std::string_view expected) {
    return Error(fmt::format("invalid type: {}, expected {}", describe_json_value(v), expected));
}

template <class T>
Problem assign(T& field, Result<T> converted) {
    if (!converted) return std::move(converted.error());
    field = std::move(*converted);
    return std::nullopt;
}

Result<std::uint32_t> to_u32(const Json& v) {
    if (v.is_number_unsigned()) {
        auto n = v.get<std::uint64_t>();
        if (n <= 0xFFFFFFFFull) return static_cast<std::uint32_t>(n);
        return fail(fmt::format("invalid value: {}, expected u32", describe_json_value(v)));
    }
    if (v.is_number_integer()) {
        auto n = v.get<std::int64_t>();
        if (n >= 0 && n <= 0xFFFFFFFFll) return static_cast<std::uint32_t>(n);
        return fail(fmt::format("invalid value: {}, expected u32", describe_json_value(v)));
    }
    return fail(invalid_type(v, "u32"));
}

Result<std::optional<std::uint32_t>> to_optional_u32(const Json& v) {
    if (v.is_null()) return std::optional<std::uint32_t>{};
    auto n = to_u32(v);
    if (!n) return fail(std::move(n.error()));
    return std::optional<std::uint32_t>(*n);
}

Result<std::optional<double>> to_optional_f64(const Json& v) {
    if (v.is_null()) return std::optional<double>{};
    if (v.is_number()) return std::optional<double>(v.get<double>());
    return fail(invalid_type(v, "f64"));
}

Result<bool> to_bool(const Json& v) {
    if (v.is_boolean()) return v.get<bool>();
    return fail(invalid_type(v, "a boolean"));
}

Result<std::string> to_string(const Json& v) {
    if (v.is_string()) return v.get<std::string>();
    return fail(invalid_type(v, "a string"));
}

Result<std::optional<fs::path>> to_optional_path(const Json& v) {
    if (v.is_null()) return std::optional<fs::path>{};
    if (v.is_string()) return std::optional<fs::path>(fs::path(v.get<std::string>()));
    return fail(invalid_type(v, "path string"));
}

template <class T, class Reader>
Result<std::vector<T>> to_list(const Json& v, Reader&& read_element) {
    if (!v.is_array()) return fail(invalid_type(v, "a sequence"));
    std::vector<T> out;
    out.reserve(v.size());
    for (const auto& element : v) {
        auto item = read_element(element);
        if (!item) return fail(std::move(item.error()));
        out.push_back(std::move(*item));
    }
    return out;
}

// Reads a record in its object or positional form. `set` converts the value
// of the i-th declared key into the record.
template <class R, class Setter>
Result<R> read_record(const Json& v, std::string_view record_name, const std::vector<std::string_view>& keys,
                      bool rejects_unknown, R record, Setter&& set) {
    if (v.is_object()) {
        std::vector<bool> seen(keys.size(), false);
        for (auto it = v.begin(); it != v.end(); ++it) {
            const std::string& key = it.key();
            std::size_t index = 0;
            while (index < keys.size() && keys[index] != key) ++index;
            if (index == keys.size()) {
                if (rejects_unknown) return fail(unknown_field_message(key, keys));
                continue;
            }
            if (seen[index]) return failf("duplicate field `{}`", key);
            seen[index] = true;
            if (auto e = set(record, index, it.value())) return fail(std::move(*e));
        }
        return record;
    }
    if (v.is_array()) {
        std::size_t n = std::min(v.size(), keys.size());
        for (std::size_t i = 0; i < n; ++i) {
            if (auto e = set(record, i, v[i])) return fail(std::move(*e));
        }
        if (v.size() > keys.size()) return failf("invalid length {}, expected fewer elements in array", v.size());
        return record;
    }
    return fail(invalid_type(v, record_name));
}

template <class App>
Result<App> app_from_json(const Json& v, std::string_view record_name) {
    return read_record(v, record_name, app_keys, false, App{},
                       [](App& app, std::size_t index, const Json& e) -> Problem {
                           switch (index) {
                               case 0:
                                   return assign(app.name, to_string(e));
                               case 1:
                                   return assign(app.exe, to_string(e));
                               default:
                                   return assign(app.path, to_string(e));
                           }
                       });
}

template <class App>
OrderedJson app_to_json(const App& app) {
    OrderedJson o = OrderedJson::object();
    o["name"] = app.name;
    o["exe"] = app.exe;
    o["path"] = app.path;
    return o;
}

template <class T>
OrderedJson optional_number(const std::optional<T>& v) {
    return v ? OrderedJson(*v) : OrderedJson(nullptr);
}

}  // namespace

Result<CloudConfig> cloud_config_from_json(const Json& v) {
    CloudConfig empty;
    empty.region.clear();
    empty.pause_while_gaming = false;
    return read_record(v, "struct CloudConfig", cloud_keys, true, empty,
                       [](CloudConfig& c, std::size_t index, const Json& e) -> Problem {
                           switch (index) {
                               case 0:
                                   return assign(c.enabled, to_bool(e));
                               case 1:
                                   return assign(c.account_id, to_string(e));
                               case 2:
                                   return assign(c.endpoint, to_string(e));
                               case 3:
                                   return assign(c.bucket, to_string(e));
                               case 4:
                                   return assign(c.access_key_id, to_string(e));
                               case 5:
                                   return assign(c.secret_access_key, to_string(e));
                               case 6:
                                   return assign(c.public_base_url, to_string(e));
                               case 7:
                                   return assign(c.region, to_string(e));
                               default:
                                   return assign(c.pause_while_gaming, to_bool(e));
                           }
                       });
}

Result<TranscriptionConfig> transcription_config_from_json(const Json& v) {
    return read_record(v, "struct TranscriptionConfig", transcription_keys, true, TranscriptionConfig{},
                       [](TranscriptionConfig& t, std::size_t index, const Json& e) -> Problem {
                           switch (index) {
                               case 0:
                                   return assign(t.enabled, to_bool(e));
                               case 1:
                                   return assign(t.whisper_bin, to_string(e));
                               case 2:
                                   return assign(t.model_path, to_string(e));
                               default:
                                   return assign(t.extra_args, to_list<std::string>(e, to_string));
                           }
                       });
}

Result<AudioApp> audio_app_from_json(const Json& v) { return app_from_json<AudioApp>(v, "struct AudioApp"); }
Result<GameApp> game_app_from_json(const Json& v) { return app_from_json<GameApp>(v, "struct GameApp"); }

Result<ShareTarget> share_target_from_json(const Json& v) {
    return read_record(v, "struct ShareTarget", share_target_keys, false, ShareTarget{},
                       [](ShareTarget& t, std::size_t index, const Json& e) -> Problem {
                           if (index == 0) return assign(t.name, to_string(e));
                           return assign(t.url, to_string(e));
                       });
}

Result<Config> config_from_json(const Json& v) {
    return read_record(v, "struct Config", config_keys, true, default_config(),
                       [](Config& c, std::size_t index, const Json& e) -> Problem {
                           switch (index) {
                               case 0:
                                   return assign(c.buffer_secs, to_u32(e));
                               case 1:
                                   return assign(c.fps, to_u32(e));
                               case 2:
                                   return assign(c.qp, to_u32(e));
                               case 3:
                                   return assign(c.keyframe_interval_secs, to_u32(e));
                               case 4:
                                   return assign(c.width, to_optional_u32(e));
                               case 5:
                                   return assign(c.height, to_optional_u32(e));
                               case 6:
                                   return assign(c.hotkey, to_string(e));
                               case 7:
                                   return assign(c.clip_dir, to_optional_path(e));
                               case 8:
                                   return assign(c.clip_name_template, to_string(e));
                               case 9:
                                   return assign(c.audio_apps, to_list<AudioApp>(e, audio_app_from_json));
                               case 10:
                                   return assign(c.game_apps, to_list<GameApp>(e, game_app_from_json));
                               case 11:
                                   return assign(c.game_hud_enabled, to_bool(e));
                               case 12:
                                   return assign(c.capture_desktop_audio, to_bool(e));
                               case 13:
                                   return assign(c.capture_microphone, to_bool(e));
                               case 14:
                                   return assign(c.storage_limit_gb, to_optional_f64(e));
                               case 15:
                                   return assign(c.retention_days, to_optional_u32(e));
                               case 16:
                                   return assign(c.retention_requires_upload, to_bool(e));
                               case 17:
                                   return assign(c.clip_sound, to_string(e));
                               case 18:
                                   return assign(c.discord_webhook, to_string(e));
                               case 19:
                                   return assign(c.share_targets, to_list<ShareTarget>(e, share_target_from_json));
                               case 20:
                                   return assign(c.minimize_to_tray, to_bool(e));
                               case 21:
                                   return assign(c.launch_at_login, to_bool(e));
                               case 22:
                                   return assign(c.cloud, cloud_config_from_json(e));
                               default:
                                   return assign(c.transcription, transcription_config_from_json(e));
                           }
                       });
}

OrderedJson cloud_config_to_json(const CloudConfig& c) {
    OrderedJson o = OrderedJson::object();
    o["enabled"] = c.enabled;
    o["account_id"] = c.account_id;
    o["endpoint"] = c.endpoint;
    o["bucket"] = c.bucket;
    o["access_key_id"] = c.access_key_id;
    o["secret_access_key"] = c.secret_access_key;
    o["public_base_url"] = c.public_base_url;
    o["region"] = c.region;
    o["pause_while_gaming"] = c.pause_while_gaming;
    return o;
}

OrderedJson transcription_config_to_json(const TranscriptionConfig& t) {
    OrderedJson o = OrderedJson::object();
    o["enabled"] = t.enabled;
    o["whisper_bin"] = t.whisper_bin;
    o["model_path"] = t.model_path;
    o["extra_args"] = t.extra_args;
    return o;
}

OrderedJson audio_app_to_json(const AudioApp& app) { return app_to_json(app); }
OrderedJson game_app_to_json(const GameApp& app) { return app_to_json(app); }

OrderedJson share_target_to_json(const ShareTarget& t) {
    OrderedJson o = OrderedJson::object();
    o["name"] = t.name;
    o["url"] = t.url;
    return o;
}

Result<OrderedJson> config_to_json(const Config& c) {
    OrderedJson o = OrderedJson::object();
    o["buffer_secs"] = c.buffer_secs;
    o["fps"] = c.fps;
    o["qp"] = c.qp;
    o["keyframe_interval_secs"] = c.keyframe_interval_secs;
    o["width"] = optional_number(c.width);
    o["height"] = optional_number(c.height);
    o["hotkey"] = c.hotkey;
    if (c.clip_dir) {
        if (!is_valid_utf8(c.clip_dir->native())) return fail("path contains invalid UTF-8 characters");
        o["clip_dir"] = c.clip_dir->native();
    } else {
        o["clip_dir"] = nullptr;
    }
    o["clip_name_template"] = c.clip_name_template;
    OrderedJson audio = OrderedJson::array();
    for (const auto& a : c.audio_apps) audio.push_back(audio_app_to_json(a));
    o["audio_apps"] = std::move(audio);
    OrderedJson games = OrderedJson::array();
    for (const auto& g : c.game_apps) games.push_back(game_app_to_json(g));
    o["game_apps"] = std::move(games);
    o["game_hud_enabled"] = c.game_hud_enabled;
    o["capture_desktop_audio"] = c.capture_desktop_audio;
    o["capture_microphone"] = c.capture_microphone;
    if (c.storage_limit_gb && std::isfinite(*c.storage_limit_gb)) {
        o["storage_limit_gb"] = *c.storage_limit_gb;
    } else {
        o["storage_limit_gb"] = nullptr;
    }
    o["retention_days"] = optional_number(c.retention_days);
    o["retention_requires_upload"] = c.retention_requires_upload;
    o["clip_sound"] = c.clip_sound;
    o["discord_webhook"] = c.discord_webhook;
    OrderedJson targets = OrderedJson::array();
    for (const auto& t : c.share_targets) targets.push_back(share_target_to_json(t));
    o["share_targets"] = std::move(targets);
    o["minimize_to_tray"] = c.minimize_to_tray;
    o["launch_at_login"] = c.launch_at_login;
    o["cloud"] = cloud_config_to_json(c.cloud);
    o["transcription"] = transcription_config_to_json(c.transcription);
    return o;
}

}  // namespace brivet
