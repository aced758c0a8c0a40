// One overlay notice. Written as a compact JSON object with exactly these
// seven keys in this order.
#pragma once

#include <cstdint>
#include <string>

#include "base/json.hpp"

namespace brivet {

struct OverlayPayload {
    std::string kind;  // "ready", "saving", "saved" or "error"
    std::string text;
    std::string hint;
    std::string hotkey;
    std::string game;
    std::string icon;
    std::uint32_t ms = 0;

    bool operator==(const OverlayPayload&) const = default;
};

inline OrderedJson overlay_payload_json(const OverlayPayload& p) {
    OrderedJson j;
    j["kind"] = p.kind;
    j["text"] = p.text;
    j["hint"] = p.hint;
    j["hotkey"] = p.hotkey;
    j["game"] = p.game;
    j["icon"] = p.icon;
    j["ms"] = p.ms;
    return j;
}

}  // namespace brivet
