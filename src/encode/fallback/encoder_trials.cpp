#include "encode/fallback/encoder_trials.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <map>
#include <mutex>
#include <string>
#include <tuple>

#include "base/log.hpp"
#include "base/process.hpp"
#include "video/video_frame.hpp"

namespace brivet {

namespace {

constexpr const char* kTarget = "brivet::encode::fallback";
constexpr int kTrialFrames = 3;

using Clock = std::chrono::steady_clock;
using TrialKey = std::tuple<std::string, uint32_t, uint32_t>;

// Decided answers, kept for the process.
class TrialCache {
public:
    std::optional<Result<void>> find(const TrialKey& key) {
        std::lock_guard lock(mutex_);
        auto it = results_.find(key);
        if (it == results_.end()) return std::nullopt;
        return it->second;
    }
    void keep(const TrialKey& key, const Result<void>& result) {
        std::lock_guard lock(mutex_);
        results_.emplace(key, result);
    }

private:
    std::mutex mutex_;
    std::map<TrialKey, Result<void>> results_;
};

TrialCache& trial_cache() {
    static TrialCache cache;
    return cache;
}

// One trial in flight: the child and how far its frames are written. All
// trials are driven from the caller's thread, so a child is only ever killed
// and reaped by the one that started it.
struct RunningTrial {
    size_t index = 0;  // into the candidates
    bool software = false;
    Child child;
    size_t written = 0;
    std::string err;
};

Result<void> exit_result(const ExitStatus& status, std::string err) {
    if (status.success()) return {};
    while (!err.empty() && std::isspace(static_cast<unsigned char>(err.back()))) err.pop_back();
    return failf("trial encode failed ({}): {}", status.describe(), err);
}

// Writes what the child's input takes now; closes it once the frames are in
// or the child stopped reading (its exit status then tells why).
void feed(RunningTrial& t, std::span<const uint8_t> frame) {
    const size_t total = frame.size() * kTrialFrames;
    while (t.written < total) {
        const size_t at = t.written % frame.size();
        const ssize_t n = ::write(t.child.stdin_fd(), frame.data() + at, frame.size() - at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return;
        if (n <= 0) break;
        t.written += static_cast<size_t>(n);
    }
    t.child.close_stdin();
}

// Reads what the child printed; at the end of its output, its answer.
std::optional<Result<void>> read_err(RunningTrial& t) {
    char buf[4096];
    const ssize_t n = ::read(t.child.stderr_fd(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) return std::nullopt;
    if (n > 0) {
        t.err.append(buf, static_cast<size_t>(n));
        return std::nullopt;
    }
    // The output closed: the child has exited or is about to.
    t.child.close_stdin();
    (void)t.child.take_stderr();
    auto status = t.child.wait();
    if (!status) return Result<void>(fail(std::move(status.error()).context("trial encode failed")));
    return exit_result(*status, std::move(t.err));
}

// True when the answers settle the choice: the first candidate that is not
// known to fail is known to be usable, or every one is known.
bool decided(const std::vector<std::optional<Result<void>>>& results) {
    for (const auto& r : results) {
        if (!r) return false;
        if (*r) return true;
    }
    return true;
}

}  // namespace

std::vector<std::optional<Result<void>>> trial_encodes(std::span<const EncoderCandidate> candidates,
                                                       const EncoderSettings& s, TrialLimits limits) {
    std::vector<std::optional<Result<void>>> results(candidates.size());
    // Where each answer came from: only answers decided by this call are
    // logged and kept, and a hardware trial that ran out of time is neither a
    // success nor a failure of the encoder (a loaded machine may open it
    // slowly), so it is tried again by the next choice.
    enum class Origin { kept, decided, timed_out };
    std::vector<Origin> origin(candidates.size(), Origin::decided);
    auto key = [&](size_t i) { return std::make_tuple(std::string(candidates[i].name), s.width, s.height); };
    const VideoFrame black = VideoFrame::black(s.width, s.height);
    const std::span<const uint8_t> frame(black.bytes.data(), black.byte_size());

    std::vector<RunningTrial> running;
    for (size_t i = 0; i < candidates.size() && !decided(results); ++i) {
        if (auto known = trial_cache().find(key(i))) {
            results[i] = std::move(*known);
            origin[i] = Origin::kept;
            continue;
        }
        Command cmd = encoder_command();
        cmd.args = encoding_args(candidates[i], s, {"-f", "null", "-"});
        auto child = Child::spawn(cmd, SpawnOptions{Stdio::pipe, Stdio::null, Stdio::pipe});
        if (!child) {
            results[i] = Result<void>(fail(std::move(child.error()).context("could not start ffmpeg")));
            continue;
        }
        const int flags = ::fcntl(child->stdin_fd(), F_GETFL);
        (void)::fcntl(child->stdin_fd(), F_SETFL, flags | O_NONBLOCK);
        running.push_back(RunningTrial{i, candidates[i].software, std::move(*child), 0, {}});
    }

    const auto start = Clock::now();
    const auto hardware_end = start + limits.hardware, software_end = start + limits.software;
    std::vector<pollfd> fds;
    while (!running.empty() && !decided(results)) {
        const auto now = Clock::now();
        for (auto it = running.begin(); it != running.end();) {
            if (now < (it->software ? software_end : hardware_end)) {
                ++it;
                continue;
            }
            if (it->software) {
                // Slow is not broken: it has not failed, and it is the last resort.
                log::info(kTarget, "{} still runs its trial encode after {} ms (a busy machine?); taking it as usable",
                          candidates[it->index].name, limits.software.count());
                results[it->index] = Result<void>{};
            } else {
                results[it->index] = Result<void>(fail("trial encode did not finish in time"));
                origin[it->index] = Origin::timed_out;
            }
            it = running.erase(it);  // kills and reaps the child
        }
        if (running.empty() || decided(results)) break;

        auto next_end = software_end;
        fds.clear();
        for (const auto& t : running) {
            if (!t.software) next_end = std::min(next_end, hardware_end);
            fds.push_back({t.child.stderr_fd(), POLLIN, 0});
            fds.push_back({t.child.stdin_fd(), POLLOUT, 0});  // -1 once closed: poll skips it
        }
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next_end - Clock::now());
        if (::poll(fds.data(), fds.size(), static_cast<int>(std::max<int64_t>(wait.count(), 0))) < 0 &&
            errno != EINTR) {
            const Error why = Error::last_os().context("trial encode failed");
            for (const auto& t : running) results[t.index] = Result<void>(fail(why));
            running.clear();
            break;
        }
        for (size_t k = 0; k < running.size();) {
            RunningTrial& t = running[k];
            if (fds[2 * k + 1].revents != 0) feed(t, frame);
            if (fds[2 * k].revents != 0) {
                if (auto answer = read_err(t)) {
                    results[t.index] = std::move(*answer);
                    running.erase(running.begin() + static_cast<std::ptrdiff_t>(k));
                    fds.erase(fds.begin() + static_cast<std::ptrdiff_t>(2 * k),
                              fds.begin() + static_cast<std::ptrdiff_t>(2 * k + 2));
                    continue;
                }
            }
            ++k;
        }
    }
    // Trials still running are not needed: a candidate before them is usable.
    running.clear();
    for (size_t i = 0; i < results.size(); ++i) {
        if (!results[i] || origin[i] == Origin::kept) continue;
        if (origin[i] == Origin::timed_out) {
            log::info(kTarget,
                      "{} timed out in its trial encode after {} ms (a busy machine?); passed over now, tried again "
                      "next time",
                      candidates[i].name, limits.hardware.count());
            continue;
        }
        if (!*results[i]) {
            log::info(kTarget, "{} failed its trial encode: {:#}", candidates[i].name, results[i]->error());
        }
        trial_cache().keep(key(i), *results[i]);
    }
    return results;
}

Result<void> trial_encode(const EncoderCandidate& c, const EncoderSettings& s, TrialLimits limits) {
    auto results = trial_encodes(std::span<const EncoderCandidate>(&c, 1), s, limits);
    return std::move(*results.front());  // alone, its trial is always decided
}

}  // namespace brivet
