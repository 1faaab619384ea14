// The guard that stops a child when its parent ends, as macOS uses it, run
// here with the parent-death signal off. The test takes the orphans as its
// own children (a subreaper, Linux only) to see how they ended, and reads
// what the guard holds from /proc.
#if !defined(__linux__)
#error "orphan_guard_linux_test.cpp is for Linux"
#endif

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "seccomp_linux.hpp"
#include "sys/orphan_guard.hpp"
#include "sys/process.hpp"
#include "sys/process_state.hpp"
#include "sys/unique_fd.hpp"
#include "test_support.hpp"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// What the stand-in for the app does before it starts the guard.
struct AppSetup {
    bool handed_as_it_is = true;   // else a start time that is not the viewer's own
    int on_term_delay_ms = 100;    // the viewer ends this long after SIGTERM
    bool wait_fails = false;       // from the guard on, ppoll fails for good (ENOMEM)
    std::size_t buffer_bytes = 0;  // written before the guard starts, again on request
};

// The stand-in and what it started; whichever of them the test has not
// reaped by its end is killed and reaped then (the test, as the subreaper,
// has them all as its children once the stand-in is gone).
struct Started {
    Started() = default;
    Started(const Started&) = delete;
    Started& operator=(const Started&) = delete;
    ~Started() {
        for (pid_t* pid : {&parent, &guard, &viewer}) {
            if (*pid <= 0) continue;
            ::kill(*pid, SIGKILL);
            ::waitpid(*pid, nullptr, 0);
        }
    }

    // Reaps `pid`, one of the three, when it has ended: its wait status.
    std::optional<int> reap(pid_t& pid, bool block = false) {
        int status = 0;
        if (pid <= 0 || ::waitpid(pid, &status, block ? 0 : WNOHANG) != pid) return std::nullopt;
        pid = -1;
        return status;
    }

    pid_t parent = -1;
    pid_t viewer = -1;
    pid_t guard = -1;
    sys::UniqueFd commands;  // a byte asks the stand-in to rewrite its buffer
    sys::UniqueFd replies;   // the viewer's and the guard's ids, then a byte for each rewrite
};

// A stand-in for the app, forked: it writes its buffer, opens a file of its
// own (not close-on-exec), launches the fake viewer untied and a guard for
// it, tells their ids, then rewrites its buffer whenever asked, until it is
// killed. Its pipe ends are not close-on-exec either.
void start_parent(const AppSetup& setup, const fs::path& scratch, Started& started) {
    int commands[2];
    int replies[2];
    EXPECT_EQ(::pipe(commands), 0);
    EXPECT_EQ(::pipe(replies), 0);
    started.parent = ::fork();
    if (started.parent == 0) {
        ::close(commands[1]);
        ::close(replies[0]);
        char* buffer = nullptr;
        if (setup.buffer_bytes > 0) {
            void* mapped =
                ::mmap(nullptr, setup.buffer_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (mapped == MAP_FAILED) ::_exit(5);
            buffer = static_cast<char*>(mapped);
            std::memset(buffer, 1, setup.buffer_bytes);
        }
        if (::open((scratch / "app-file").c_str(), O_RDWR | O_CREAT, 0600) < 0) ::_exit(6);
        std::vector<std::string> environment = sys::current_environment();
        environment.push_back("FAKE_VIEWER_RECORD=" + (scratch / "record").string());
        environment.push_back("FAKE_VIEWER_MODE=silent");
        environment.push_back("FAKE_VIEWER_PORT=" + std::to_string(test_support::unused_port()));
        environment.push_back("FAKE_VIEWER_ON_TERM=delay:" + std::to_string(setup.on_term_delay_ms));
        const auto viewer = sys::spawn(
            {.program = test_support::fake_viewer_path(), .arguments = {"fake-viewer"}, .environment = environment});
        if (!viewer) ::_exit(2);
        auto handed = sys::process_state(*viewer);
        if (!handed) ::_exit(3);
        if (!setup.handed_as_it_is) handed->started += 1;
        // This process and what it starts from here on: the guard alone.
        if (setup.wait_fails && test_support::seccomp_detail::install(SYS_ppoll, SECCOMP_RET_ERRNO | ENOMEM, 0) != 0) {
            ::_exit(7);
        }
        auto guard = sys::OrphanGuard::start(test_support::orphan_guard_path(), *viewer, *handed);
        if (!guard) ::_exit(4);
        const pid_t told[] = {*viewer, guard->id()};
        (void)!::write(replies[1], told, sizeof told);
        char command = 0;
        while (::read(commands[0], &command, 1) == 1) {
            if (buffer != nullptr) std::memset(buffer, command, setup.buffer_bytes);
            (void)!::write(replies[1], &command, 1);
        }
        for (;;) ::pause();
    }
    ::close(commands[0]);
    ::close(replies[1]);
    started.commands.reset(commands[1]);
    started.replies.reset(replies[0]);
    pid_t told[2] = {-1, -1};
    EXPECT_EQ(::read(started.replies.get(), told, sizeof told), static_cast<ssize_t>(sizeof told));
    started.viewer = told[0];
    started.guard = told[1];
}

// The process's state letter from /proc/<pid>/stat ('T' when stopped), or 0.
char state_of(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    const std::size_t close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() ? '\0' : line[close + 2];
}

// The CPU time the process has used, in clock ticks (utime + stime).
long cpu_ticks(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    long ticks = 0;
    for (int number = 3; fields >> field && number <= 15; ++number) {
        if (number >= 14) ticks += std::stol(field);
    }
    return ticks;
}

// The process's private memory in KiB: the Private_* lines of smaps_rollup.
long private_kib(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
    long total = 0;
    for (std::string line; std::getline(in, line);) {
        if (!line.starts_with("Private_")) continue;
        std::istringstream words(line.substr(line.find(':') + 1));
        long kib = 0;
        words >> kib;
        total += kib;
    }
    return total;
}

// The process's descriptors and what each one is.
std::vector<std::pair<int, std::string>> descriptors(pid_t pid) {
    std::vector<std::pair<int, std::string>> found;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
        std::error_code error;
        found.emplace_back(std::stoi(entry.path().filename().string()), fs::read_symlink(entry.path(), error).string());
    }
    return found;
}

// The test as the subreaper that adopts the stand-in's orphans.
class OrphanGuardTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0); }
    void TearDown() override { (void)::prctl(PR_SET_CHILD_SUBREAPER, 0); }

    // The viewer's handler is in place once it has recorded its start.
    bool viewer_ready() const {
        return test_support::eventually([&] { return !test_support::read_records(record()).pids.empty(); }, 5s);
    }

    // Kills the stand-in and reaps it, then reaps the guard once it is done:
    // it has stopped the viewer, or found nothing of its own to stop. Its
    // wait status, or nothing when it is still at work after 15 s.
    static std::optional<int> end_parent_and_guard(Started& started) {
        EXPECT_EQ(::kill(started.parent, SIGKILL), 0);
        EXPECT_TRUE(started.reap(started.parent, true));
        std::optional<int> guard_status;
        EXPECT_TRUE(
            test_support::eventually([&] { return (guard_status = started.reap(started.guard)).has_value(); }, 15s))
            << "the guard is still at work";
        return guard_status;
    }

    fs::path record() const { return scratch_ / "record"; }

    test_support::ScratchDir scratch_;
};

struct GuardCase {
    const char* name;
    AppSetup setup;
    bool viewer_stopped;  // SIGSTOP before the stand-in is killed
    friend void PrintTo(const GuardCase& c, std::ostream* out) { *out << c.name; }
};

class OrphanGuard : public OrphanGuardTest, public ::testing::WithParamInterface<GuardCase> {};

TEST_P(OrphanGuard, StopsTheChildItWasHandedOnceItsParentIsKilled) {
    const GuardCase& c = GetParam();
    Started started;
    start_parent(c.setup, scratch_.path(), started);
    ASSERT_GT(started.viewer, 0);
    ASSERT_GT(started.guard, 0);
    ASSERT_TRUE(viewer_ready());
    ASSERT_TRUE(test_support::process_running(started.guard));
    if (c.viewer_stopped) {
        ASSERT_EQ(::kill(started.viewer, SIGSTOP), 0);
        ASSERT_TRUE(test_support::eventually([&] { return state_of(started.viewer) == 'T'; }, 5s));
    }
    if (c.setup.wait_fails) {
        // Its wait on the parent fails at once, every time: the guard polls
        // instead, costing next to nothing (spinning, it would use nearly
        // all of one core: 100 ticks a second).
        const long before = cpu_ticks(started.guard);
        std::this_thread::sleep_for(1s);
        EXPECT_LT(cpu_ticks(started.guard) - before, 20) << "the guard spins on its failing wait";
    }

    const auto parent_killed = Clock::now();
    const std::optional<int> guard_status = end_parent_and_guard(started);
    ASSERT_TRUE(guard_status);
    EXPECT_TRUE(WIFEXITED(*guard_status) && WEXITSTATUS(*guard_status) == 0) << "status " << *guard_status;

    std::optional<int> status = started.reap(started.viewer);
    const bool handed = c.setup.handed_as_it_is;
    if (handed && !status) {
        // SIGKILL sent as the guard ended: the viewer may take a moment to die.
        (void)test_support::eventually([&] { return (status = started.reap(started.viewer)).has_value(); }, 5s);
    }
    const auto took = Clock::now() - parent_killed;
    const auto signals = test_support::read_records(record()).signals;
    if (handed) {
        ASSERT_TRUE(status) << "the viewer outlived its guard";
        if (c.setup.on_term_delay_ms < 1000) {
            // Ended itself on TERM (stopped or not), well within the 5 s grace period.
            EXPECT_TRUE(WIFEXITED(*status)) << "status " << *status;
            EXPECT_LT(took, 3s);
        } else {
            EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL) << "status " << *status;
            EXPECT_GE(took, 5s);
        }
        EXPECT_EQ(signals, std::vector<int>{SIGTERM});
    } else {
        EXPECT_FALSE(status) << "a process that was not the one handed was signalled";
        EXPECT_TRUE(signals.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Guards, OrphanGuard,
    ::testing::Values(GuardCase{"term_obeyed", {}, false}, GuardCase{"term_obeyed_by_a_stopped_viewer", {}, true},
                      GuardCase{"term_ignored_past_the_grace_period", {.on_term_delay_ms = 60'000}, false},
                      GuardCase{"another_start_time", {.handed_as_it_is = false}, false},
                      GuardCase{"its_wait_fails_for_good", {.wait_fails = true}, false}),
    [](const auto& test) { return std::string(test.param.name); });

// The guard is a small program of its own, not a copy of the app: the app
// rewriting 64 MiB after the guard started leaves the guard's private memory
// as it was, under 1 MiB; and of the app's descriptors it has none, its
// three streams being the null device.
TEST_F(OrphanGuardTest, CostsAFewHundredKibAndHoldsNothingOfTheApps) {
    constexpr std::size_t kBuffer = std::size_t{64} << 20;
    Started started;
    start_parent({.buffer_bytes = kBuffer}, scratch_.path(), started);
    ASSERT_GT(started.guard, 0);
    ASSERT_TRUE(viewer_ready());
    // Settled once it waits on the app's end, with its watch open (a
    // sanitizer's runtime, for one, takes its memory before that).
    ASSERT_TRUE(test_support::eventually(
        [&] {
            for (const auto& [fd, what] : descriptors(started.guard)) {
                if (what == "anon_inode:[pidfd]") return true;
            }
            return false;
        },
        5s));

    for (const auto& [fd, what] : descriptors(started.guard)) {
        if (fd <= 2) {
            EXPECT_EQ(what, "/dev/null") << "descriptor " << fd;
        } else {
            // Its own watch on the app's end, and nothing else.
            EXPECT_EQ(what, "anon_inode:[pidfd]") << "descriptor " << fd;
        }
    }

    const long before = private_kib(started.guard);
    const char rewrite = 2;
    ASSERT_EQ(::write(started.commands.get(), &rewrite, 1), 1);
    char done = 0;
    ASSERT_EQ(::read(started.replies.get(), &done, 1), 1);
    const long after = private_kib(started.guard);
    EXPECT_GT(after, 0);
    EXPECT_LT(after - before, 256) << "KiB the guard gained while the app rewrote its buffer";
    if (!ORVANE_SANITIZED) {
        EXPECT_LT(after, 1024) << "KiB of private memory";
    }
}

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
        auto guard = sys::OrphanGuard::start(test_support::orphan_guard_path(), *viewer);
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
