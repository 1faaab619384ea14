// The signal names against glibc's own table.
#if !defined(__linux__)
#error "signal_names_linux_test.cpp is for Linux"
#endif

#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>

#include <optional>
#include <string>

#include "sys/signal_names.hpp"

namespace orvane {
namespace {

// The C library's own names, number by number, real-time signals (unnamed
// there) and numbers past the last included.
TEST(SignalNames, AgreeWithTheCLibrary) {
    for (int signal = 0; signal <= NSIG + 1; ++signal) {
        const char* abbreviation = ::sigabbrev_np(signal);
        const auto expected =
            abbreviation ? std::optional<std::string>(std::string("SIG") + abbreviation) : std::nullopt;
        const auto name = sys::signal_name(signal);
        EXPECT_EQ(name ? std::optional<std::string>(*name) : std::nullopt, expected) << "signal " << signal;
    }
}

}  // namespace
}  // namespace orvane
