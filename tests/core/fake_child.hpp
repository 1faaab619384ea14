// The fake viewer as a child of the test, for the stop's tests.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "sys/process.hpp"
#include "test_support.hpp"
#include "viewer/child.hpp"
#include "viewer/probe.hpp"

namespace orvane::test_support {

// The fake viewer with the given reaction to SIGTERM, writing its records to
// `record` when given. In mode "answer" it is returned once it answers, which
// it does only after its SIGTERM disposition is in place.
inline ChildProcess start_fake(const std::string& on_term, const std::string& mode = "answer",
                               const std::filesystem::path& record = {}) {
    const std::uint16_t port = test_support::unused_port();
    std::vector<std::string> environment = sys::current_environment();
    environment.push_back("FAKE_VIEWER_ON_TERM=" + on_term);
    environment.push_back("FAKE_VIEWER_MODE=" + mode);
    environment.push_back("FAKE_VIEWER_PORT=" + std::to_string(port));
    if (!record.empty()) environment.push_back("FAKE_VIEWER_RECORD=" + record.string());
    const auto pid = sys::spawn(
        {.program = test_support::fake_viewer_path(), .arguments = {"fake-viewer"}, .environment = environment});
    EXPECT_TRUE(pid);
    if (mode == "answer") {
        EXPECT_TRUE(test_support::eventually([&] { return probe_viewer(port); }, std::chrono::seconds(5)));
    }
    return ChildProcess(*pid);
}

inline bool reaped(pid_t pid) { return !test_support::process_exists(pid); }

}  // namespace orvane::test_support
