// The settings records as the JSON the pages exchange: writers keep the
// declared key order; readers take an object (keys in byte order) or a
// positional array and give the exact messages of the JSON reader.
#pragma once

#include <string>

#include "base/error.hpp"
#include "base/json.hpp"
#include "config/config.hpp"

namespace brivet {

Result<Config> config_from_json(const Json& value);
Result<CloudConfig> cloud_config_from_json(const Json& value);
Result<TranscriptionConfig> transcription_config_from_json(const Json& value);
Result<AudioApp> audio_app_from_json(const Json& value);
Result<GameApp> game_app_from_json(const Json& value);
Result<ShareTarget> share_target_from_json(const Json& value);

// Fails only for a clip_dir that is not valid UTF-8
// ("path contains invalid UTF-8 characters").
Result<OrderedJson> config_to_json(const Config& config);
OrderedJson cloud_config_to_json(const CloudConfig& cloud);
OrderedJson transcription_config_to_json(const TranscriptionConfig& transcription);
OrderedJson audio_app_to_json(const AudioApp& app);
OrderedJson game_app_to_json(const GameApp& app);
OrderedJson share_target_to_json(const ShareTarget& target);

}  // namespace brivet
