// The local HTTPS peers of the cloud and share tests: the checking store
// front (an s3rver store behind a SigV4 check) and the recording peer that
// stands in for the share registry and Discord. Both trust a test CA made
// for the test, set as BRIVET_CA_BUNDLE while the peers live.
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/http.hpp"
#include "config/config.hpp"
#include "support/test_env.hpp"
#include "support/tls_peer.hpp"

namespace brivet::testing {

inline std::filesystem::path cloud_peer_script(const std::string& name) {
    return std::filesystem::path(BRIVET_SOURCE_DIR) / "tests/cloud/peers" / name;
}

class PeerControl {
public:
    explicit PeerControl(int port) : port_(port) {}
    int port() const { return port_; }
    std::string origin() const { return fmt::format("https://127.0.0.1:{}", port_); }

    // Queues answers: [{status, body, headers}].
    void script(const nlohmann::json& answers) const {
        http::Request r;
        r.method = "POST";
        r.url = origin() + "/__control/script";
        r.body = answers.dump();
        auto resp = http::send(r);
        ASSERT_TRUE(resp && resp->status == 204) << (resp ? std::to_string(resp->status) : resp.error().chained());
    }
    nlohmann::json log() const {
        http::Request r;
        r.url = origin() + "/__control/log";
        auto resp = http::send(r);
        if (!resp || resp->status != 200) {
            ADD_FAILURE() << "no log from the peer";
            return {};
        }
        return nlohmann::json::parse(resp->body);
    }

private:
    int port_;
};

// A CA, the CA bundle in the environment, and peers started on demand.
class CloudPeers {
public:
    explicit CloudPeers(std::vector<std::string> names = {"discord.com", "canary.discord.com"}) {
        auto made = make_test_pki(dir_.path(), names);
        if (!made) return;
        pki_ = *made;
        bundle_.emplace("BRIVET_CA_BUNDLE", pki_.ca_cert.string());
    }
    const ScratchDir& dir() const { return dir_; }

    // The store front with its buckets; access key and secret "S3RVER".
    std::optional<PeerControl> start_store(const std::vector<std::string>& buckets = {"clips"}) {
        std::vector<std::string> args = {pki_.server_cert.string(), pki_.server_key.string(),
                                         (dir_.path() / "store").string()};
        args.insert(args.end(), buckets.begin(), buckets.end());
        return start("store_front.js", std::move(args));
    }
    std::optional<PeerControl> start_recorder() {
        return start("recording_peer.js", {pki_.server_cert.string(), pki_.server_key.string()});
    }

    CloudConfig store_config(const PeerControl& store, const std::string& bucket = "clips") const {
        CloudConfig c;
        c.enabled = true;
        c.endpoint = store.origin();
        c.bucket = bucket;
        c.access_key_id = "S3RVER";
        c.secret_access_key = "S3RVER";
        c.region = "auto";
        c.pause_while_gaming = false;
        return c;
    }

private:
    std::optional<PeerControl> start(const std::string& script, std::vector<std::string> args) {
        auto peer = NodePeer::start(cloud_peer_script(script), std::move(args));
        if (!peer) return std::nullopt;
        PeerControl control(peer->port());
        peers_.push_back(std::move(*peer));
        return control;
    }

    ScratchDir dir_;
    TestPki pki_;
    std::optional<ScopedEnv> bundle_;
    ScopedEnv no_proxy_{"https_proxy", std::nullopt};
    ScopedEnv no_proxy_upper_{"HTTPS_PROXY", std::nullopt};
    std::vector<NodePeer> peers_;
};

}  // namespace brivet::testing
