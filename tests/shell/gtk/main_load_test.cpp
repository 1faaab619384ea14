// The main frame's loads as the shell tells them (Builder::main_load), in a
// real WebKit: a page that answers starts and settles, one that fails before
// it commits settles too, one that gets no answer only starts.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <optional>
#include <string>
#include <vector>

#include "fixture.hpp"
#include "gui_support.hpp"
#include "loopback_server.hpp"
#include "shell/shell.hpp"
#include "sys/unique_fd.hpp"

namespace orvane::shell {
namespace {

using namespace test_support;

// A loopback socket that listens and never accepts: connections are made,
// requests go unanswered.
sys::UniqueFd unanswering_listener(std::uint16_t& port) {
    sys::UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (!socket || ::bind(socket.get(), reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(socket.get(), 8) != 0 ||
        ::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return {};
    }
    port = ntohs(address.sin_port);
    return socket;
}

TEST(MainLoad, TellsEachMainFrameLoadStartingAndSettling) {
    LoopbackServer server({{"/", {"text/html", "<!DOCTYPE html><title>home</title>"}}});
    std::uint16_t silent_port = 0;
    const sys::UniqueFd silent = unanswering_listener(silent_port);
    ASSERT_TRUE(silent);
    const std::uint16_t closed_port = unused_port();

    std::vector<std::string> told;
    Builder builder;
    builder.main_load([&](App&, std::string_view label, std::string_view url, LoadStage stage) {
        told.push_back(std::string(label) + (stage == LoadStage::Started ? " started " : " settled ") +
                       std::string(url));
    });
    auto app = std::move(builder).build(fixture_config());
    ASSERT_TRUE(app) << app.error();
    const std::string home = server.origin() + "/";
    ASSERT_TRUE(app->create_window(window_options("main", ExternalUrl{home})));
    ASSERT_TRUE(spin_until([&] { return told.size() >= 2; }));
    EXPECT_FALSE(spin_until([&] { return told.size() > 2; }, 1)) << "settled twice";
    EXPECT_EQ(told, (std::vector<std::string>{"main started " + home, "main settled " + home}));

    // Refused before anything commits: it settles all the same.
    told.clear();
    const std::string refused = "http://127.0.0.1:" + std::to_string(closed_port) + "/";
    ASSERT_TRUE(app->load_window("main", ExternalUrl{refused}));
    ASSERT_TRUE(spin_until([&] { return told.size() >= 2; }));
    ASSERT_GE(told.size(), 2u);
    EXPECT_EQ(told[0], "main started " + refused);
    EXPECT_TRUE(told[1].starts_with("main settled ")) << told[1];
    // WebKit's error page for it may load as a load of its own, which
    // settles too.
    (void)spin_until([&] { return false; }, 1);
    EXPECT_TRUE(told.back().starts_with("main settled ")) << told.back();

    // No answer: started, and nothing more for as long as it waits.
    told.clear();
    const std::string unanswered = "http://127.0.0.1:" + std::to_string(silent_port) + "/";
    ASSERT_TRUE(app->load_window("main", ExternalUrl{unanswered}));
    ASSERT_TRUE(spin_until([&] { return !told.empty(); }));
    EXPECT_FALSE(spin_until([&] { return told.size() > 1; }, 2)) << told.back();
    EXPECT_EQ(told, (std::vector<std::string>{"main started " + unanswered}));
    destroy_all_windows();
}

}  // namespace
}  // namespace orvane::shell
