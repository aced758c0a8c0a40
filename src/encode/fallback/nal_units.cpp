#include "encode/fallback/nal_units.hpp"

#include <optional>

namespace brivet {

std::vector<NalUnitPosition> scan_nal_units(std::span<const uint8_t> d) {
    std::vector<NalUnitPosition> units;
    size_t j = 0;
    while (j + 4 <= d.size()) {
        size_t header;
        if (d[j] == 0 && d[j + 1] == 0 && d[j + 2] == 0 && d[j + 3] == 1) {
            header = j + 4;
        } else if (d[j] == 0 && d[j + 1] == 0 && d[j + 2] == 1) {
            header = j + 3;
        } else {
            ++j;
            continue;
        }
        if (header < d.size()) units.push_back({j, static_cast<uint8_t>(d[header] & 0x1F)});
        j = header;
    }
    return units;
}

namespace {

bool is_slice(uint8_t type) { return type == 1 || type == 5; }

// The header byte of the unit at `offset` (start code of 3 or 4 bytes).
size_t header_index(std::span<const uint8_t> d, size_t offset) { return d[offset + 2] == 1 ? offset + 3 : offset + 4; }

// first_mb_in_slice is the first ue(v) field of the slice header: it is 0
// exactly when the first payload bit is 1. A slice cut off before that byte
// cannot be judged yet.
std::optional<bool> starts_picture(std::span<const uint8_t> d, size_t offset) {
    const size_t payload = header_index(d, offset) + 1;
    if (payload >= d.size()) return std::nullopt;
    return (d[payload] & 0x80) != 0;
}

// The offset where the first complete access unit ends, if one does.
std::optional<size_t> find_unit_end(std::span<const uint8_t> d) {
    bool slice_seen = false;
    for (const auto& u : scan_nal_units(d)) {
        if (u.offset > 0 && slice_seen) {
            if (u.type == 6 || u.type == 7 || u.type == 8) return u.offset;
            if (is_slice(u.type)) {
                auto first = starts_picture(d, u.offset);
                if (!first) return std::nullopt;  // wait for more bytes
                if (*first) return u.offset;
            }
        }
        if (is_slice(u.type)) slice_seen = true;
    }
    return std::nullopt;
}

}  // namespace

bool AccessUnitSplitter::feed(std::span<const uint8_t> bytes, const std::function<bool(Bytes, bool)>& emit) {
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
    while (auto end = find_unit_end(pending_)) {
        Bytes unit(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(*end));
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(*end));
        bool key = false;
        for (const auto& u : scan_nal_units(unit)) key = key || u.type == 5;
        if (!emit(std::move(unit), key)) return false;
    }
    return true;
}

}  // namespace brivet
