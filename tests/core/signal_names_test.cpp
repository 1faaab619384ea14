/*
 * Checks the mapping from signal number to name against the platform's own macros, and that
 * numbers outside the signal range give no name.
 */
#include "sys/signal_names.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <optional>
#include <string>

namespace orvane {
namespace {

TEST(SignalNames, NamesSignalsByThisSystemsNumbers) {
    // The macros matter because numbers differ by system: SIGBUS is 10 on macOS but 7 on x86
    // Linux.
    const struct {
        int signal;
        const char* name;
    } cases[] = {
        {SIGHUP, "SIGHUP"},   {SIGINT, "SIGINT"},   {SIGABRT, "SIGABRT"}, {SIGKILL, "SIGKILL"},
        {SIGSEGV, "SIGSEGV"}, {SIGPIPE, "SIGPIPE"}, {SIGTERM, "SIGTERM"}, {SIGCHLD, "SIGCHLD"},
        {SIGUSR1, "SIGUSR1"}, {SIGSTOP, "SIGSTOP"}, {SIGBUS, "SIGBUS"},   {SIGSYS, "SIGSYS"},
    };
    for (const auto& c : cases) EXPECT_EQ(sys::signal_name(c.signal), c.name) << c.signal;
    EXPECT_EQ(sys::signal_name(0), std::nullopt);
    EXPECT_EQ(sys::signal_name(-1), std::nullopt);
    EXPECT_EQ(sys::signal_name(NSIG), std::nullopt);
}

}  // namespace
}  // namespace orvane
