#include "edit/encoder_trial.hpp"

#include <map>
#include <mutex>

#include "base/log.hpp"
#include "base/process.hpp"
#include "edit/tool_text.hpp"

namespace brivet::edit {

bool encoder_opens(const std::string& encoder, const std::vector<std::string>& encoder_args) {
    static std::mutex mutex;
    static std::map<std::string, bool> known;
    std::lock_guard lock(mutex);
    if (auto it = known.find(encoder); it != known.end()) return it->second;

    Command cmd = hidden_command("ffmpeg");
    cmd.args = {"-hide_banner", "-loglevel", "error", "-nostdin", "-f",   "lavfi", "-i",
                "color=c=black:s=320x180:r=30:d=1", "-frames:v", "5", "-c:v", encoder};
    cmd.arg_list(encoder_args.begin(), encoder_args.end());
    cmd.args.insert(cmd.args.end(), {"-pix_fmt", "yuv420p", "-f", "null", "-"});
    auto r = run_process(cmd);
    bool ok = r && r->status.success();
    if (!ok) {
        log::info("brivet::compress", "encoder {} is listed but does not open: {}", encoder,
                  r ? tool_message(r->err) : r.error().chained());
    }
    known.emplace(encoder, ok);
    return ok;
}

}  // namespace brivet::edit
