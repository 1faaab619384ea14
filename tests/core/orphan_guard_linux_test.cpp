// The guard that stops a child when its parent ends, as macOS uses it, run
// here with the parent-death signal off. The test takes the orphans as its
// own children (a subreaper, Linux only) to see how they ended.
#if !defined(__linux__)
#error "orphan_guard_linux_test.cpp is for Linux"
#endif

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "sys/orphan_guard.hpp"
#include "sys/process.hpp"
#include "sys/process_state.hpp"
#include "test_support.hpp"

namespace orvane {
namespace {

using namespace std::chrono_literals;

struct GuardCase {
    const char* name;
    bool handed_as_it_is;  // else a start time that is not the process's own
    int on_term_delay_ms;  // the viewer ends this long after SIGTERM
    bool viewer_stopped;
    friend void PrintTo(const GuardCase& c, std::ostream* out) { *out << c.name; }
};

struct Started {
    pid_t parent = -1;
    pid_t viewer = -1;
    pid_t guard = -1;
};

// A stand-in for the app, forked: it launches the fake viewer untied and a
// guard for it, tells their ids, then waits to be killed.
Started start_parent(const GuardCase& c, const std::filesystem::path& record) {
    int ids[2];
    EXPECT_EQ(::pipe(ids), 0);
    Started started;
    started.parent = ::fork();
    if (started.parent == 0) {
        ::close(ids[0]);
        std::vector<std::string> environment = sys::current_environment();
        environment.push_back("FAKE_VIEWER_RECORD=" + record.string());
        environment.push_back("FAKE_VIEWER_MODE=silent");
        environment.push_back("FAKE_VIEWER_PORT=" + std::to_string(test_support::unused_port()));
        environment.push_back("FAKE_VIEWER_ON_TERM=delay:" + std::to_string(c.on_term_delay_ms));
        const auto viewer = sys::spawn(
            {.program = test_support::fake_viewer_path(), .arguments = {"fake-viewer"}, .environment = environment});
        if (!viewer) ::_exit(2);
        auto handed = sys::process_state(*viewer);
        if (!handed) ::_exit(3);
        if (!c.handed_as_it_is) handed->started += 1;
        auto guard = sys::OrphanGuard::start(*viewer, *handed);
        if (!guard) ::_exit(4);
        const pid_t told[] = {*viewer, guard->id()};
        (void)!::write(ids[1], told, sizeof told);
        for (;;) ::pause();
    }
    ::close(ids[1]);
    pid_t told[2] = {-1, -1};
    EXPECT_EQ(::read(ids[0], told, sizeof told), static_cast<ssize_t>(sizeof told));
    ::close(ids[0]);
    started.viewer = told[0];
    started.guard = told[1];
    return started;
}

class OrphanGuard : public ::testing::TestWithParam<GuardCase> {};

TEST_P(OrphanGuard, StopsTheChildItWasHandedOnceItsParentIsKilled) {
    const GuardCase& c = GetParam();
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    struct NoLongerSubreaper {
        ~NoLongerSubreaper() { (void)::prctl(PR_SET_CHILD_SUBREAPER, 0); }
    } const no_longer_subreaper;
    test_support::ScratchDir scratch;
    const auto record = scratch / "record";
    const Started started = start_parent(c, record);
    ASSERT_GT(started.viewer, 0);
    ASSERT_GT(started.guard, 0);
    // The viewer's handler is in place once it has recorded its descriptors.
    ASSERT_TRUE(test_support::eventually([&] { return !test_support::read_records(record).pids.empty(); }, 5s));
    ASSERT_TRUE(test_support::process_running(started.guard));

    ASSERT_EQ(::kill(started.parent, SIGKILL), 0);
    ASSERT_EQ(::waitpid(started.parent, nullptr, 0), started.parent);
    // The guard is done once it has stopped the viewer, or found nothing of
    // its own to stop; it is ours to reap now.
    int guard_status = -1;
    ASSERT_TRUE(test_support::eventually(
        [&] { return ::waitpid(started.guard, &guard_status, WNOHANG) == started.guard; }, 15s));
    EXPECT_TRUE(WIFEXITED(guard_status) && WEXITSTATUS(guard_status) == 0) << "status " << guard_status;

    int status = 0;
    pid_t ended = ::waitpid(started.viewer, &status, WNOHANG);
    if (c.viewer_stopped && ended == 0) {
        // SIGKILL sent as the guard ended: the viewer may take a moment to die.
        (void)test_support::eventually([&] { return (ended = ::waitpid(started.viewer, &status, WNOHANG)) != 0; }, 5s);
    }
    const auto signals = test_support::read_records(record).signals;
    if (c.viewer_stopped) {
        ASSERT_EQ(ended, started.viewer) << "the viewer outlived its guard";
        if (c.on_term_delay_ms < 1000) {
            EXPECT_TRUE(WIFEXITED(status)) << "status " << status;  // ended itself on TERM
        } else {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
        }
        EXPECT_EQ(signals, std::vector<int>{SIGTERM});
    } else {
        EXPECT_EQ(ended, 0) << "a process that was not the one handed was signalled";
        EXPECT_TRUE(signals.empty());
        ::kill(started.viewer, SIGKILL);
        ::waitpid(started.viewer, nullptr, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Guards, OrphanGuard,
                         ::testing::Values(GuardCase{"term_obeyed", true, 100, true},
                                           GuardCase{"term_ignored_past_the_grace_period", true, 60'000, true},
                                           GuardCase{"another_start_time", false, 100, false}),
                         [](const auto& test) { return std::string(test.param.name); });

// The owner ends its guard, and the child it guards runs on.
TEST(OrphanGuardOwner, EndsItsGuardAndLeavesTheChildAlone) {
    std::vector<std::string> environment = sys::current_environment();
    environment.push_back("FAKE_VIEWER_MODE=silent");
    environment.push_back("FAKE_VIEWER_PORT=" + std::to_string(test_support::unused_port()));
    const auto viewer = sys::spawn(
        {.program = test_support::fake_viewer_path(), .arguments = {"fake-viewer"}, .environment = environment});
    ASSERT_TRUE(viewer);
    pid_t guard_id = -1;
    {
        auto guard = sys::OrphanGuard::start(*viewer);
        ASSERT_TRUE(guard) << guard.error();
        guard_id = guard->id();
        EXPECT_TRUE(test_support::process_running(guard_id));
    }
    EXPECT_FALSE(test_support::process_exists(guard_id));  // killed and reaped
    EXPECT_TRUE(test_support::process_running(*viewer));
    ::kill(*viewer, SIGKILL);
    ::waitpid(*viewer, nullptr, 0);
}

}  // namespace
}  // namespace orvane
