// Launch, wait and stop, many times over in one process: nothing may pile up.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include "test_support.hpp"
#include "viewer/child.hpp"
#include "viewer/launch.hpp"
#include "viewer/start_inputs.hpp"
#include "viewer/wait.hpp"

namespace orvane {
namespace {

int open_descriptors() {
    int count = 0;
    DIR* fds = ::opendir("/dev/fd");  // Linux and macOS alike
    while (const dirent* entry = ::readdir(fds)) count += entry->d_name[0] != '.';
    ::closedir(fds);
    return count - 1;  // the directory's own descriptor
}

int child_processes() { return static_cast<int>(test_support::child_processes(::getpid()).size()); }

TEST(Soak, FiveHundredViewersLaunchedWaitedForAndStopped) {
    constexpr int kCycles = 500;
    // This process's inputs, with the fake viewer as the tool ORVANE_DESKTOP_CLI names.
    StartInputs inputs = read_start_inputs();
    inputs.runtime = {.cli = test_support::fake_viewer_path()};
    const std::uint16_t port = test_support::unused_port();

    const int descriptors_before = open_descriptors();
    const int children_before = child_processes();
    ViewerChild slot;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        auto launched = launch_viewer(inputs, port);
        ASSERT_TRUE(launched) << "cycle " << cycle << ": " << launched.error();
        auto ready = wait_for_viewer(*std::move(launched), port);
        ASSERT_TRUE(ready) << "cycle " << cycle << ": " << ready.error();
        slot.store_child(*std::move(ready));
        slot.stop_viewer();
    }
    EXPECT_EQ(open_descriptors(), descriptors_before);
    EXPECT_EQ(child_processes(), children_before);
    errno = 0;
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);  // nothing left to reap
    EXPECT_EQ(errno, ECHILD);
}

}  // namespace
}  // namespace orvane
