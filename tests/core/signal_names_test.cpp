#include "sys/signal_names.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>

#include <string>

namespace orvane {
namespace {

TEST(SignalNames, NamesSignalsByThisSystemsNumbers) {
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

#if defined(__GLIBC__)
// The C library's own names, number by number, real-time signals (unnamed
// there) and numbers past the last included.
TEST(SignalNames, AgreeWithTheCLibrary) {
    for (int signal = 0; signal <= NSIG + 1; ++signal) {
        const char* abbreviation = ::sigabbrev_np(signal);
        const auto expected = abbreviation ? std::optional<std::string>(std::string("SIG") + abbreviation) : std::nullopt;
        const auto name = sys::signal_name(signal);
        EXPECT_EQ(name ? std::optional<std::string>(*name) : std::nullopt, expected) << "signal " << signal;
    }
}
#endif

}  // namespace
}  // namespace orvane
