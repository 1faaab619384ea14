// answer_has_marker against a plain reading of its rule: fold ASCII A-Z (and
// nothing else) to lower case, then look for the marker as one run.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "check.hpp"
#include "viewer/rules/probe_text.hpp"

namespace {

bool reference_has_marker(std::string answer) {
    for (char& c : answer) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return answer.find("x-orvane-local-only: true") != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const char> answer(reinterpret_cast<const char*>(data), size);
    orvane::fuzz::check(
        orvane::answer_has_marker(answer) == reference_has_marker(std::string(answer.begin(), answer.end())),
        "answer_has_marker agrees with the reference");
    return 0;
}
