/*
 * Writes keyframe times as a JSON array, putting null where a time is NaN or infinite.
 */
#include "main/ipc/answer.hpp"

#include <cmath>

namespace brivet::ipc {

Answer ipc_json_keyframes(const std::vector<double>& secs) {
    OrderedJson arr = OrderedJson::array();
    for (double s : secs) {
        if (std::isfinite(s)) {
            arr.push_back(s);
        } else {
            arr.push_back(nullptr);
        }
    }
    return to_json_text(arr);
}

}  // namespace brivet::ipc
