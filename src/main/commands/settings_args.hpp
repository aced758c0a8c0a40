// Decoding a settings record argument (save_config's and cloud_test's `config`).
#pragma once

#include "config/config.hpp"
#include "config/json_form.hpp"
#include "main/ipc/args.hpp"

namespace brivet {

inline ipc::Arg<Config> parse_config_arg(const ipc::Args& args, std::string_view key) {
    return args.record<Config>(key, config_from_json);
}

}  // namespace brivet
