// A stand-in for whisper.cpp's whisper-cli used by the tests. It checks its
// command line the way the real program reads it (-m MODEL -f WAV -otxt -nt
// -of BASE, then extra arguments), checks that the WAV is 16 kHz mono, and
// then behaves as FAKE_WHISPER_MODE says:
//   (unset) write FAKE_WHISPER_TEXT (or a default) to BASE.txt, exit 0
//   empty   write an empty BASE.txt, exit 0
//   silent  exit 1 with no output
//   fail    print "model file is damaged" on stderr, exit 2
//   none    exit 0 without writing a transcript
// Every argument is appended, one per line, to FAKE_WHISPER_LOG when set.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

int refuse(const std::string& why) {
    std::fprintf(stderr, "fake whisper: %s\n", why.c_str());
    return 3;
}

bool is_16k_mono_wav(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    unsigned char h[28] = {};
    if (!in.read(reinterpret_cast<char*>(h), sizeof h)) return false;
    if (std::memcmp(h, "RIFF", 4) != 0 || std::memcmp(h + 8, "WAVEfmt ", 8) != 0) return false;
    unsigned channels = h[22] | (h[23] << 8);
    unsigned rate = h[24] | (h[25] << 8) | (h[26] << 16) | (static_cast<unsigned>(h[27]) << 24);
    return channels == 1 && rate == 16000;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (const char* log = std::getenv("FAKE_WHISPER_LOG")) {
        std::ofstream out(log, std::ios::app);
        for (const auto& a : args) out << a << "\n";
    }
    if (args.size() < 8 || args[0] != "-m" || args[2] != "-f" || args[4] != "-otxt" || args[5] != "-nt" ||
        args[6] != "-of") {
        return refuse("unexpected command line");
    }
    if (!std::ifstream(args[1])) return refuse("model not readable: " + args[1]);
    if (!is_16k_mono_wav(args[3])) return refuse("not a 16 kHz mono WAV: " + args[3]);

    const char* mode_env = std::getenv("FAKE_WHISPER_MODE");
    const std::string mode = mode_env ? mode_env : "";
    if (mode == "silent") return 1;
    if (mode == "fail") {
        std::fprintf(stderr, "model file is damaged\n");
        return 2;
    }
    if (mode == "none") return 0;
    std::string text;
    if (mode != "empty") {
        const char* t = std::getenv("FAKE_WHISPER_TEXT");
        text = t ? t : " Good game,  well played.\n That was close.\n";
    }
    std::ofstream(args[7] + ".txt", std::ios::binary) << text;
    return 0;
}
