/*
 * Reads a growing file of NUL-terminated records piece by piece and parses the values found in it.
 * take_new() starts at offset_, splits what it finds at the terminators and moves offset_ past the
 * last complete record. The file is created before the watch is added, because inotify needs an
 * existing path.
 */
#include "records.hpp"

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <charconv>

namespace startup_bench {

std::optional<std::int64_t> parse_moment(std::string_view value) {
    std::int64_t moment = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), moment);
    // The whole value must be a number: "12x" and an empty value are both refused.
    if (error != std::errc{} || end != value.data() + value.size()) return std::nullopt;
    return moment;
}

std::optional<Request> parse_request(std::string_view value) {
    const std::size_t space = value.find(' ');
    // The last " ua=" counts, so one inside the request line does not split it. "5 GET / ua=X"
    // gives moment 5, line "GET /" and agent "X".
    const std::size_t agent = value.rfind(" ua=");
    if (space == std::string_view::npos || agent == std::string_view::npos || agent < space) return std::nullopt;
    const std::optional<std::int64_t> at = parse_moment(value.substr(0, space));
    if (!at) return std::nullopt;
    return Request{.at_ns = *at,
                   .line = std::string(value.substr(space + 1, agent - space - 1)),
                   .user_agent = std::string(value.substr(agent + 4))};
}

RecordFile::RecordFile(std::string path) : path_(std::move(path)) {
    const orvane::sys::UniqueFd created(::open(path_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    changes_.reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (changes_) ::inotify_add_watch(changes_.get(), path_.c_str(), IN_MODIFY);
}

std::vector<Record> RecordFile::take_new() {
    std::array<char, 4096> buffer{};
    // Drained before the file is read, so an append during the read makes fd() readable again.
    while (changes_ && ::read(changes_.get(), buffer.data(), buffer.size()) > 0) {
        // Only the wake-up matters; the file says what changed.
    }

    std::vector<Record> records;
    const orvane::sys::UniqueFd file(::open(path_.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file) return records;
    std::string text;
    for (;;) {
        const auto at = static_cast<off_t>(offset_ + static_cast<std::int64_t>(text.size()));
        const ssize_t got = ::pread(file.get(), buffer.data(), buffer.size(), at);
        if (got <= 0) break;
        text.append(buffer.data(), static_cast<std::size_t>(got));
    }

    std::size_t begin = 0;
    for (std::size_t end; (end = text.find('\0', begin)) != std::string::npos; begin = end + 1) {
        const std::string_view record(text.data() + begin, end - begin);
        const std::size_t equals = record.find('=');
        if (equals == std::string_view::npos) continue;
        records.push_back({std::string(record.substr(0, equals)), std::string(record.substr(equals + 1))});
    }
    // With "a=1", a NUL and then "b=2" unterminated, the offset moves by 4 and "b=2" is read
    // again.
    offset_ += static_cast<std::int64_t>(begin);  // a record still being written is read next time
    return records;
}

}  // namespace startup_bench
