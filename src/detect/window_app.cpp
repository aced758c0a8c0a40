/*
 * Converts a WindowApp to an ordered JSON object keyed title, exe, path.
 */
#include "detect/window_app.hpp"

namespace brivet::detect {

OrderedJson serialize_window_app(const WindowApp& app) {
    OrderedJson j;
    j["title"] = app.title;
    j["exe"] = app.exe;
    j["path"] = app.path;
    return j;
}

}  // namespace brivet::detect
