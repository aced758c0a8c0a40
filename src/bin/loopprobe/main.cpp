// loopprobe: shows the level of every sound the recorder can capture, once a
// second for twenty seconds.
#include <chrono>
#include <cstdio>
#include <thread>

#include "base/log.hpp"
#include "bin/loopprobe/probe.hpp"
#include "platform/linux/proc_process_table.hpp"
#include "platform/linux/pulse_audio_source.hpp"

int main() {
    using namespace brivet;
    // The capture module's log lines would break up the table.
    log::mute();
    std::shared_ptr<platform::ProcessTable> processes = platform::make_proc_process_table();
    auto result = probe::run_probe({
        .processes = *processes,
        .audio = platform::make_pulse_audio_source(processes),
        .out = stdout,
        .sleep_one_second = [] { std::this_thread::sleep_for(std::chrono::seconds(1)); },
    });
    if (!result) {
        std::string report = probe::error_report(result.error());
        std::fwrite(report.data(), 1, report.size(), stderr);
        return 1;
    }
    return 0;
}
