// The system's wait status taken apart into the ProcessEnd the rules tell.
#include "sys/wait_status.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include "shared/process_end.hpp"

namespace orvane {
namespace {

using Kind = ProcessEnd::Kind;

TEST(DecodeWaitStatus, EveryFieldFromOneStatus) {
    // The statuses as waitpid encodes them on Linux and macOS alike.
    const int stopped = (SIGSTOP << 8) | 0x7f;
    const struct {
        const char* name;
        int status;
        ProcessEnd end;
    } cases[] = {
        {"exit 0", 0, {.kind = Kind::Exited, .wait_status = 0}},
        {"exit 3", 3 << 8, {.kind = Kind::Exited, .exit_code = 3, .wait_status = 3 << 8}},
        {"exit 255", 255 << 8, {.kind = Kind::Exited, .exit_code = 255, .wait_status = 255 << 8}},
        {"SIGKILL",
         SIGKILL,
         {.kind = Kind::Signalled, .signal = SIGKILL, .signal_name = "SIGKILL", .wait_status = SIGKILL}},
        {"SIGSEGV, core dumped",
         SIGSEGV | 0x80,
         {.kind = Kind::Signalled,
          .signal = SIGSEGV,
          .signal_name = "SIGSEGV",
          .core_dumped = true,
          .wait_status = SIGSEGV | 0x80}},
        {"stopped", stopped, {.kind = Kind::Other, .wait_status = stopped}},
    };
    for (const auto& c : cases) EXPECT_EQ(sys::decode_wait_status(c.status), c.end) << c.name;
}

}  // namespace
}  // namespace orvane
