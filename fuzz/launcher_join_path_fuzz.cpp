// The launcher's join_path with directories of any length, many near the
// path limit: a join is reported as fitting exactly when the directory and
// the tail together leave room for the terminator, and then the buffer holds
// both whole.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "bundle/layout.h"
#include "check.hpp"
#include "join_path.h"

namespace {

using orvane::fuzz::check;

// The tails orvane-cli joins to its own directory.
constexpr std::array<std::string_view, 3> LAUNCHER_TAILS = {"/" ORVANE_BUNDLE_RUNTIME, "/../" ORVANE_BUNDLE_ENTRY,
                                                            "/../" ORVANE_BUNDLE_ASSETS};
constexpr std::size_t BUFFER_SIZE = PATH_MAX;  // what join_path writes into

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string_view tail = input.PickValueInArray(LAUNCHER_TAILS);
    // Half the runs sit within a few bytes of the limit, where the answer turns.
    const std::size_t limit_length = BUFFER_SIZE - tail.size();
    const std::size_t length = input.ConsumeBool() ? limit_length - 4 + input.ConsumeIntegralInRange<std::size_t>(0, 8)
                                                   : input.ConsumeIntegralInRange<std::size_t>(0, 2 * BUFFER_SIZE);
    // The directory repeats the remaining bytes; a zero byte among them ends
    // it early, as it would end the launcher's string.
    std::string pattern = input.ConsumeRemainingBytesAsString();
    if (pattern.empty()) pattern = "d";
    std::string directory(length, '\0');
    for (std::size_t i = 0; i < length; ++i) directory[i] = pattern[i % pattern.size()];

    // Exactly the launcher's buffer size, so that a write past it is caught.
    const auto out = std::make_unique<char[]>(BUFFER_SIZE);
    const std::string tail_text(tail);
    const bool fits = join_path(out.get(), directory.c_str(), tail_text.c_str());

    const std::size_t directory_length = std::strlen(directory.c_str());
    check(fits == (directory_length + tail.size() < BUFFER_SIZE),
          "fits exactly when the join is shorter than the buffer");
    if (fits) {
        check(std::string_view(out.get()) == std::string(directory.c_str()) + tail_text,
              "the join is the directory and the tail");
    } else {
        check(std::memchr(out.get(), '\0', BUFFER_SIZE) != nullptr, "a join that does not fit is still terminated");
    }
    return 0;
}
