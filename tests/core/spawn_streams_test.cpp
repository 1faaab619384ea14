// The standard streams a spawned child gets: a descriptor of ours handed
// over in place of one of them; and its process group.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "sys/process.hpp"
#include "sys/unique_fd.hpp"
#include "test_support.hpp"

namespace orvane {
namespace {

std::string content(const sys::UniqueFd& fd) {
    std::string text;
    char chunk[256];
    ssize_t got = 0;
    for (off_t at = 0; (got = ::pread(fd.get(), chunk, sizeof chunk, at)) > 0; at += got) {
        text.append(chunk, static_cast<std::size_t>(got));
    }
    return text;
}

TEST(SpawnStreams, OutputAndErrorGoToTheDescriptorsGivenAndInputStaysNull) {
    // Close-on-exec like every descriptor of ours: the child still gets them as 1 and 2.
    const auto out = test_support::anonymous_file();
    const auto err = test_support::anonymous_file();
    ASSERT_TRUE(out && err);

    const auto pid = sys::spawn(
        {.program = "/bin/sh",
         .arguments = {"sh", "-c",
                       "printf 'to out '; [ /dev/fd/0 -ef /dev/null ] && echo /dev/null; printf 'to err' >&2"},
         .output = sys::Stream::Descriptor,
         .error = sys::Stream::Descriptor,
         .output_descriptor = out->get(),
         .error_descriptor = err->get()});
    ASSERT_TRUE(pid) << pid.error();
    const auto status = sys::wait_blocking(*pid);
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 0);

    EXPECT_EQ(content(*out), "to out /dev/null\n");
    EXPECT_EQ(content(*err), "to err");
}

TEST(SpawnStreams, AStreamWithoutItsDescriptorFailsTheStart) {
    const auto pid = sys::spawn({.program = "/bin/true", .arguments = {"true"}, .error = sys::Stream::Descriptor});
    ASSERT_FALSE(pid);
    EXPECT_EQ(pid.error(), EBADF);
}

// Started with descriptors 0 and 1 closed, the app's own pipes land there;
// a program that cannot be executed must still fail the start, on both ways
// of starting a child (the one tied to our life reports the exec's failure
// through a pipe of its own).
TEST(SpawnStreams, WithTheStandardStreamsClosedAMissingProgramIsStillReported) {
    for (const bool tied : {false, true}) {
        SCOPED_TRACE(tied ? "tied to our life" : "posix_spawn");
        EXPECT_EXIT(
            {
                ::close(STDIN_FILENO);
                ::close(STDOUT_FILENO);
                const auto pid = sys::spawn(
                    {.program = "/nonexistent/program", .arguments = {"program"}, .terminate_with_parent = tied});
                ::_exit(!pid && pid.error() == ENOENT ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

// A child asked for a process group of its own leads one (its group's id is
// its own), on both ways of starting a child; any other stays in ours.
TEST(SpawnProcessGroup, AChildAskedForItsOwnGroupLeadsOne) {
    for (const bool tied : {false, true}) {
        for (const bool own : {false, true}) {
            SCOPED_TRACE(std::string(tied ? "tied to our life" : "posix_spawn") +
                         (own ? ", own group" : ", our group"));
            const auto pid = sys::spawn({.program = "/bin/sleep",
                                         .arguments = {"sleep", "30"},
                                         .terminate_with_parent = tied,
                                         .own_process_group = own});
            ASSERT_TRUE(pid) << pid.error();
            EXPECT_EQ(::getpgid(*pid), own ? *pid : ::getpgrp());
            ::kill(*pid, SIGKILL);
            (void)sys::wait_blocking(*pid);
        }
    }
}

}  // namespace
}  // namespace orvane
