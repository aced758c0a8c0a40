// Roblox place names through the program's HTTP layer, against a local HTTPS
// stand-in for the web API reached through BRIVET_CONNECT_TO.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "detect/foreground.hpp"
#include "detect/roblox_places.hpp"
#include "fake_desktop.hpp"
#include "support/test_env.hpp"
#include "support/tls_peer.hpp"

namespace brivet::detect {
namespace {

namespace fs = std::filesystem;
using namespace brivet::testing;

fs::path peer_script() { return fs::path(BRIVET_SOURCE_DIR) / "tests/detect/peers/roblox_peer.js"; }

struct WebFixture {
    ScratchDir dir;
    std::optional<TestPki> pki = make_test_pki(dir.path(), {"apis.roblox.com", "games.roblox.com"});
    std::optional<NodePeer> peer;
    std::optional<ScopedEnv> ca, map;
    fs::path logs = dir / "logs";

    explicit WebFixture(const std::string& mode) {
        if (!pki) return;
        peer = NodePeer::start(peer_script(), {pki->server_cert.string(), pki->server_key.string(), mode});
        if (!peer) return;
        ca.emplace("BRIVET_CA_BUNDLE", pki->ca_cert.string());
        // Both API hosts lead to the local peer; nothing leaves the machine.
        map.emplace("BRIVET_CONNECT_TO",
                    fmt::format("apis.roblox.com:443:127.0.0.1:{0};games.roblox.com:443:127.0.0.1:{0}", peer->port()));
        fs::create_directories(logs);
        spit(logs / "0.1_Player_a.log", "2026-12-13 [FLog::Output] ! Joining game 'x' place 1234 at 10.0.0.1\n");
    }
    bool ready() const { return peer.has_value(); }
    RobloxPlaces places() {
        RobloxWebApi web;
        web.fetch_json = fetch_json_over_https;
        return RobloxPlaces([this] { return std::optional<fs::path>(logs); }, web);
    }
};

TEST(RobloxWeb, PlaceNameComesFromTheWebApi) {
    WebFixture f("answer");
    ASSERT_TRUE(f.ready());
    auto places = f.places();
    EXPECT_EQ(places.current_place_name(true), "Place 12340");

    FakeWindowSystem desk;
    desk.active = platform::DesktopWindow{1, "Roblox", "RobloxPlayerBeta.exe", "/r/RobloxPlayerBeta.exe", false};
    EXPECT_EQ(status_game_name(desk, places), "Place 12340");
}

TEST(RobloxWeb, StalledApiGivesUpAndTheLabelFallsBack) {
    WebFixture f("stall");
    ASSERT_TRUE(f.ready());
    auto places = f.places();
    FakeWindowSystem desk;
    desk.active = platform::DesktopWindow{1, "Roblox", "RobloxPlayerBeta.exe", "/r/RobloxPlayerBeta.exe", false};
    // The look-up is bounded, so labelling a clip ends with the plain name.
    EXPECT_EQ(foreground_game_name(desk, places, true), "Roblox");
    // The failed place is not asked again at once.
    EXPECT_EQ(places.lookup_place_name(1234, true), std::nullopt);
}

}  // namespace
}  // namespace brivet::detect
