/*
 * Converts the settings records to and from JSON. The json_read converters turn one JSON value
 * into a field's kind, and their errors name the expected kind. read_record and record_to_json
 * walk each record's field table. Only Config can fail to be written, because it holds a path; the
 * other writers prove at compile time that they cannot fail.
 */
#include "config/json_form.hpp"

#include "config/json_record_form.hpp"
#include "config/settings_tables.hpp"

namespace brivet {
namespace json_read {

Error invalid_type(const Json& v, std::string_view expected) {
    return Error(fmt::format("invalid type: {}, expected {}", describe_json_value(v), expected));
}

Result<std::uint32_t> to_u32(const Json& v) {
    // Example: the string "5" is an invalid type, while the number 4294967296 is an invalid value
    // because it is out of range.
    bool in_range = false;
    if (v.is_number_unsigned()) {
        in_range = v.get<std::uint64_t>() <= 0xFFFFFFFFull;
    } else if (v.is_number_integer()) {
        auto n = v.get<std::int64_t>();
        in_range = n >= 0 && n <= 0xFFFFFFFFll;
    } else {
        return fail(invalid_type(v, expected_text<std::uint32_t>()));
    }
    if (!in_range) {
        return failf("invalid value: {}, expected {}", describe_json_value(v), expected_text<std::uint32_t>());
    }
    // After the range check, a non-negative signed value reads the same as unsigned.
    return static_cast<std::uint32_t>(v.get<std::uint64_t>());
}

Result<double> to_f64(const Json& v) {
    // Any JSON number is accepted, integer or not.
    if (v.is_number()) return v.get<double>();
    return fail(invalid_type(v, expected_text<double>()));
}

Result<bool> to_bool(const Json& v) {
    if (v.is_boolean()) return v.get<bool>();
    return fail(invalid_type(v, expected_text<bool>()));
}

Result<std::string> to_string(const Json& v) {
    if (v.is_string()) return v.get<std::string>();
    return fail(invalid_type(v, expected_text<std::string>()));
}

Result<std::filesystem::path> to_path(const Json& v) {
    // The path is built from the string as it is; UTF-8 is checked only when a path is written.
    if (v.is_string()) return std::filesystem::path(v.get<std::string>());
    return fail(invalid_type(v, expected_text<std::filesystem::path>()));
}

}  // namespace json_read

namespace {

// Only a path can fail to be written.
template <class T>
constexpr bool holds_path() {
    if constexpr (DescribedRecord<T>) {
        bool any = false;
        // Example: Config holds clip_dir, an optional path, so it holds a path. CloudConfig holds
        // only strings and booleans, so it does not.
        for_each_field<T>([&](const auto& field) { any = any || holds_path<field_value_t<decltype(field)>>(); });
        return any;
    } else if constexpr (is_optional_v<T> || is_vector_v<T>) {
        return holds_path<typename T::value_type>();
    } else {
        return std::is_same_v<T, std::filesystem::path>;
    }
}

template <DescribedRecord R>
OrderedJson infallible_to_json(const R& record) {
    // With no path in the record, record_to_json cannot fail, so its result is taken without a
    // check.
    static_assert(!holds_path<R>(), "a record that holds a path can fail to be written");
    return *record_to_json(record);
}

}  // namespace

// Each reader passes its record type with JsonForm to the shared read_record.
Result<Config> config_from_json(const Json& v) { return read_record<Config, JsonForm>(v); }
Result<CloudConfig> cloud_config_from_json(const Json& v) { return read_record<CloudConfig, JsonForm>(v); }
Result<TranscriptionConfig> transcription_config_from_json(const Json& v) {
    return read_record<TranscriptionConfig, JsonForm>(v);
}
Result<AudioApp> audio_app_from_json(const Json& v) { return read_record<AudioApp, JsonForm>(v); }
Result<GameApp> game_app_from_json(const Json& v) { return read_record<GameApp, JsonForm>(v); }
Result<ShareTarget> share_target_from_json(const Json& v) { return read_record<ShareTarget, JsonForm>(v); }

// Config keeps a Result because its clip_dir path may not be valid UTF-8.
Result<OrderedJson> config_to_json(const Config& config) { return record_to_json(config); }
OrderedJson cloud_config_to_json(const CloudConfig& cloud) { return infallible_to_json(cloud); }
OrderedJson transcription_config_to_json(const TranscriptionConfig& t) { return infallible_to_json(t); }
OrderedJson audio_app_to_json(const AudioApp& app) { return infallible_to_json(app); }
OrderedJson game_app_to_json(const GameApp& app) { return infallible_to_json(app); }
OrderedJson share_target_to_json(const ShareTarget& target) { return infallible_to_json(target); }

}  // namespace brivet
