// A notification-area icon with a menu.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/error.hpp"

namespace brivet::platform {

struct TrayItem {
    std::string id;  // empty: a separator
    std::string text;
};

enum class TrayButton { left, right, middle };
enum class TrayButtonState { down, up };

struct TrayIconEvent {
    enum class Kind { click, double_click, enter, move, leave } kind = Kind::click;
    TrayButton button = TrayButton::left;
    TrayButtonState state = TrayButtonState::up;
};

struct TraySpec {
    std::string id;
    std::string png_icon;  // PNG bytes
    std::string tooltip;
    std::vector<TrayItem> items;
    std::function<void(const std::string& item_id)> on_menu;  // on the event loop
    std::function<void(const TrayIconEvent&)> on_icon;        // on the event loop
};

class TrayHost {
public:
    virtual ~TrayHost() = default;
    // Builds the icon; it stays until the process ends. A desktop without a
    // notification area is not an error.
    virtual Result<void> create_tray(const TraySpec& spec) = 0;
};

}  // namespace brivet::platform
