#include "main/save_config_hooks.hpp"

namespace brivet {

void install_save_config_hooks(AppState& state) {
    (void)state;
}

}  // namespace brivet
