#pragma once

// What the fake runtime and the tests agree on.
namespace orvane::test_support {

// The fake runtime writes its record to the file this variable names.
inline constexpr const char* RECORD_VARIABLE = "ORVANE_TEST_RECORD";

// The fake runtime exits with this status after writing its record, so a
// launcher that became the runtime ends with it too.
inline constexpr int RUNTIME_EXIT_STATUS = 7;

}  // namespace orvane::test_support
