// What a viewer wrote into its record file, read back as it arrives: NUL-
// terminated "kind=value" records. The fake viewer writes "pid=" and the like
// when it starts, "listening=<CLOCK_MONOTONIC ns>" once it listens and
// "request=<ns> <request line> ua=<User-Agent>" per request; the stand-in's
// recorder (record-requests.cjs) writes the same "listening=" and "request="
// records. The readiness probe sends no User-Agent; a web view does.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sys/unique_fd.hpp"

namespace startup_bench {

struct Record {
    std::string kind;
    std::string value;
};

struct Request {
    std::int64_t at_ns = 0;
    std::string line;
    std::string user_agent;
};

// A "request=" record's value, or nothing for a value of another shape.
std::optional<Request> parse_request(std::string_view value);

// A "listening=" record's value: the moment, in nanoseconds.
std::optional<std::int64_t> parse_moment(std::string_view value);

class RecordFile {
public:
    // Creates the file when it is missing and watches it for appends.
    explicit RecordFile(std::string path);

    const std::string& path() const { return path_; }
    int fd() const { return changes_.get(); }  // readable when something was appended

    // The records completed since the last call.
    std::vector<Record> take_new();

private:
    std::string path_;
    orvane::sys::UniqueFd changes_;  // inotify
    std::int64_t offset_ = 0;
};

}  // namespace startup_bench
