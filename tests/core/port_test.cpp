/*
 * Checks how a port is parsed, how the preferred port falls back to a default, and how the walk
 * upwards from that port ends. The walk tests open real loopback listeners: one that answers with
 * the marker is a viewer to reuse, one that answers without it or stays silent is a port to pass
 * over. A result pairs the port with whether a viewer already runs there; a failure carries the
 * message as its error.
 */
#include "viewer/port.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "test_support.hpp"
#include "viewer/start_inputs.hpp"
#include "viewer/stop_flag.hpp"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using test_support::HeldPort;
using test_support::LoopbackServer;

const char* const kViewerAnswer = "HTTP/1.1 200 OK\r\nx-orvane-local-only: true\r\n\r\n";

// Another program's web server: answers at once, without the marker.
std::unique_ptr<LoopbackServer> other_server(unsigned port) {
    // Callers count in unsigned, so that base + i and a loop up to 65535 need no care at each
    // call; the cast keeps the number only if it is at most 65535.
    return std::make_unique<LoopbackServer>(test_support::answer_with("HTTP/1.1 200 OK\r\n\r\n"),
                                            static_cast<std::uint16_t>(port));
}

TEST(ParsePort, IsStrict) {
    const struct {
        const char* text;
        // An empty optional means the text is refused, which differs from 0, a number that parses.
        // 65536 is the first value that no longer fits the type.
        std::optional<std::uint16_t> port;
    } cases[] = {
        {"17872", 17872}, {"+8080", 8080},
        {"007", 7},       {"65535", 65535},
        {"0", 0},         {"+0", 0},
        {"", {}},         {"+", {}},
        {"-1", {}},       {" 8080", {}},
        {"8080 ", {}},    {"80 80", {}},
        {"65536", {}},    {"99999999999999", {}},
        {"++80", {}},     {"0x50", {}},
        {"abc", {}},      {"８０", {}},
        {"80\n", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_port(c.text), c.port) << '"' << c.text << '"';
    }
}

TEST(PreferredViewerPort, FallsBackToTheDefault) {
    const struct {
        std::optional<std::string> value;
        // Zero parses as a port but is no usable preference, so it gives the default just like
        // text that does not parse.
        std::uint16_t port;
    } cases[] = {
        {std::nullopt, 17872}, {"", 17872},      {"0", 17872},      {"abc", 17872},
        {" 9000", 17872},      {"-9000", 17872}, {"+", 17872},      {"70000", 17872},
        {"\xff\xfe", 17872},   {"+9000", 9000},  {"0009000", 9000}, {"65535", 65535},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(preferred_viewer_port(c.value), c.port) << (c.value ? *c.value : "(unset)");
    }
}

TEST(ChooseViewerPort, ReusesAViewerOnThePreferredPort) {
    LoopbackServer viewer(test_support::answer_with(kViewerAnswer));
    EXPECT_EQ(choose_viewer_port(viewer.port()), (PortChoice{viewer.port(), true}));
}

TEST(ChooseViewerPort, SkipsAPortHeldByAnotherProgram) {
    const auto base = test_support::free_port_run(2);
    // Two neighbours are needed: the first gets occupied, and the second must be free for the walk
    // to stop there.
    ASSERT_TRUE(base);
    LoopbackServer other(test_support::answer_with("HTTP/1.1 200 OK\r\n\r\n"), *base);
    EXPECT_EQ(choose_viewer_port(*base), (PortChoice{static_cast<std::uint16_t>(*base + 1), false}));
}

TEST(ChooseViewerPort, TakesAFreePortBeforeAViewerAboveIt) {
    const auto base = test_support::free_port_run(2);
    ASSERT_TRUE(base);
    // The viewer sits one above the preferred port. The walk takes the first candidate that will
    // do, so it never gets as far as the viewer.
    LoopbackServer viewer(test_support::answer_with(kViewerAnswer), static_cast<std::uint16_t>(*base + 1));
    EXPECT_EQ(choose_viewer_port(*base), (PortChoice{*base, false}));
}

TEST(ChooseViewerPort, FailsWhenAllTwelveAreHeld) {
    const auto base = test_support::free_port_run(12);
    ASSERT_TRUE(base);
    std::vector<std::unique_ptr<LoopbackServer>> held;
    // The walk covers base to base + 11, so all twelve must be occupied; one free port among them
    // would be chosen instead.
    for (unsigned i = 0; i < 12; ++i) held.push_back(other_server(*base + i));
    const auto choice = choose_viewer_port(*base);
    ASSERT_FALSE(choice);
    EXPECT_EQ(choice.error(),
              "No local port was available between " + std::to_string(*base) + " and " + std::to_string(*base + 11));
}

TEST(ChooseViewerPort, StopsAtTheTopOfThePortRange) {
    // Each HeldPort is a temporary that ends with the condition, so the port is only tried here
    // and can be bound again by the servers below.
    for (unsigned port = 65530; port <= 65535; ++port) {
        if (!HeldPort(static_cast<std::uint16_t>(port)).ok()) GTEST_SKIP() << "port " << port << " is in use here";
    }
    std::vector<std::unique_ptr<LoopbackServer>> held;
    // Six servers are enough: 65530 + 11 would be 65541, past the last port, so the walk is cut
    // off at 65535.
    for (unsigned port = 65530; port <= 65535; ++port) held.push_back(other_server(port));
    const auto choice = choose_viewer_port(65530);
    ASSERT_FALSE(choice);
    EXPECT_EQ(choice.error(), "No local port was available between 65530 and 65535");

    // Frees 65535 before it is bound again for the shortest walk, a single candidate.
    held.clear();
    const auto top = other_server(65535);
    const auto only = choose_viewer_port(65535);
    ASSERT_FALSE(only);
    EXPECT_EQ(only.error(), "No local port was available between 65535 and 65535");
}

TEST(ChooseViewerPort, AStopRequestEndsTheWalkBeforeTheNextCandidate) {
    // Twelve ports whose listeners never answer: 1.5 s of probe each.
    const auto base = test_support::free_port_run(12);
    ASSERT_TRUE(base);
    std::vector<HeldPort> held;
    for (int i = 0; i < 12; ++i) held.emplace_back(static_cast<std::uint16_t>(*base + i));
    StopFlag stop;
    // Declared after stop, so it is destroyed first and the lambda's reference stays valid. The
    // request comes at 300 ms, in the middle of the first 1.5 s probe.
    const test_support::JoiningThread quit([&] {
        std::this_thread::sleep_for(300ms);
        stop.request();
    });
    const auto started = std::chrono::steady_clock::now();
    const auto choice = choose_viewer_port(*base, stop);
    ASSERT_FALSE(choice);
    EXPECT_EQ(choice.error(), STARTUP_STOPPED);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 6s);  // the whole walk takes 18 s
}

TEST(ChooseViewerPort, ReadsThePreferredPortFromTheEnvironment) {
    LoopbackServer viewer(test_support::answer_with(kViewerAnswer));
    // The variable is read by read_start_inputs, not by the walk, so env has to be alive during
    // that call. The leading plus shows that the value goes through the same parsing as above.
    test_support::ScopedEnv env("ORVANE_VIEWER_PORT", "+" + std::to_string(viewer.port()));
    EXPECT_EQ(choose_viewer_port(read_start_inputs().preferred_port), (PortChoice{viewer.port(), true}));
}

}  // namespace
}  // namespace orvane
