// Local HTTPS peers for system tests: a throw-away certificate authority made
// with the openssl program, and Node.js peer scripts started as children that
// listen on 127.0.0.1 and report their port on the first line of stdout.
//
// A peer script prints "listening <port>" once it accepts connections, stops
// when its stdin closes (so it never outlives the test) and stops by itself
// after a bounded lifetime.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/process.hpp"

namespace brivet::testing {

struct TestPki {
    std::filesystem::path ca_cert;
    std::filesystem::path server_cert;
    std::filesystem::path server_key;
};

// Makes a CA and a server certificate for 127.0.0.1, localhost and the given
// DNS names, all under dir. Fails the test (and returns nullopt) on error.
inline std::optional<TestPki> make_test_pki(const std::filesystem::path& dir,
                                            const std::vector<std::string>& names = {}) {
    TestPki pki{dir / "ca.pem", dir / "server.pem", dir / "server.key"};
    const auto ca_key = dir / "ca.key";
    const auto csr = dir / "server.csr";
    const auto ext = dir / "server.ext";
    std::string san = "subjectAltName=IP:127.0.0.1,DNS:localhost";
    for (const auto& n : names) san += ",DNS:" + n;
    {
        std::FILE* f = std::fopen(ext.c_str(), "w");
        if (!f) {
            ADD_FAILURE() << "cannot write " << ext;
            return std::nullopt;
        }
        std::fprintf(f, "%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n", san.c_str());
        std::fclose(f);
    }
    const std::vector<std::vector<std::string>> steps = {
        {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
         ca_key.string(), "-out", pki.ca_cert.string(), "-days", "2", "-subj", "/CN=Brivet Test CA", "-addext",
         "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"},
        {"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
         pki.server_key.string(), "-out", csr.string(), "-subj", "/CN=localhost"},
        {"x509", "-req", "-in", csr.string(), "-CA", pki.ca_cert.string(), "-CAkey", ca_key.string(), "-set_serial",
         "2", "-days", "2", "-out", pki.server_cert.string(), "-extfile", ext.string()},
    };
    for (const auto& step : steps) {
        Command cmd{"openssl", step, {}, {}};
        auto out = run_process(cmd);
        if (!out || !out->status.success()) {
            ADD_FAILURE() << "openssl failed: " << cmd.describe() << "\n" << (out ? out->err : out.error().chained());
            return std::nullopt;
        }
    }
    return pki;
}

inline std::filesystem::path node_modules_dir() { return std::filesystem::path(BRIVET_SOURCE_DIR) / "node_modules"; }

// A running Node.js peer. Destroying it closes its stdin and kills it.
class NodePeer {
public:
    // Starts `node script args...`; waits (bounded) for its "listening <port>" line.
    static std::optional<NodePeer> start(const std::filesystem::path& script, std::vector<std::string> args,
                                         std::vector<std::pair<std::string, std::string>> env = {}) {
        Command cmd{"node", {}, {}, std::move(env)};
        cmd.args.push_back(script.string());
        for (auto& a : args) cmd.args.push_back(std::move(a));
        cmd.env_set.emplace_back("NODE_PATH", node_modules_dir().string());
        auto child = Child::spawn(cmd, SpawnOptions{Stdio::pipe, Stdio::pipe, Stdio::inherit});
        if (!child) {
            ADD_FAILURE() << "cannot start node: " << child.error().chained();
            return std::nullopt;
        }
        std::string line;
        while (line.find('\n') == std::string::npos) {
            pollfd p{child->stdout_fd(), POLLIN, 0};
            if (::poll(&p, 1, 20'000) <= 0) {
                ADD_FAILURE() << "peer " << script << " did not start";
                return std::nullopt;
            }
            char buf[256];
            ssize_t n = ::read(child->stdout_fd(), buf, sizeof buf);
            if (n <= 0) {
                ADD_FAILURE() << "peer " << script << " exited before listening";
                return std::nullopt;
            }
            line.append(buf, static_cast<std::size_t>(n));
        }
        line = line.substr(0, line.find('\n'));
        if (!line.starts_with("listening ")) {
            ADD_FAILURE() << "peer " << script << " said: " << line;
            return std::nullopt;
        }
        NodePeer peer(std::move(*child));
        peer.port_ = std::stoi(line.substr(10));
        return peer;
    }

    NodePeer(NodePeer&&) = default;
    NodePeer& operator=(NodePeer&&) = default;
    ~NodePeer() {
        if (child_) {
            child_->close_stdin();
            child_->kill();
            (void)child_->wait();
        }
    }

    int port() const { return port_; }

private:
    explicit NodePeer(Child c) : child_(std::move(c)) {}
    std::optional<Child> child_;
    int port_ = 0;
};

}  // namespace brivet::testing
