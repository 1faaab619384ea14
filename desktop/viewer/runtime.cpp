/*
 * Picks the program that will run the command-line tool and finds the files carried beside the
 * executable. The three public functions work from paths the caller passes in, and two of them
 * also test the file system. The bundle lookups share one helper, so an unknown executable path
 * and a path with no bundle around it both end as nothing.
 */
#include "viewer/runtime.hpp"

#include "viewer/paths.hpp"

namespace orvane {
namespace {

std::optional<BundlePaths> bundle_around(const std::optional<std::string>& executable_path) {
    return executable_path ? bundle_paths(*executable_path) : std::nullopt;
}

std::optional<CliRuntime> app_runtime(const std::optional<std::string>& executable_path) {
    std::optional<BundlePaths> bundle = bundle_around(executable_path);
    if (!bundle) return std::nullopt;
    // Both are tested, whatever the other's outcome.
    const bool program_found = is_regular_file(bundle->runtime);
    const bool entry_found = is_regular_file(bundle->entry);
    // Half a bundle counts as none: with the runtime present but the entry file missing,
    // resolution moves on to the next choice.
    if (!program_found || !entry_found) return std::nullopt;
    return CliRuntime{std::move(bundle->runtime), std::move(bundle->entry)};
}

}  // namespace

CliRuntime resolve_cli_runtime(const RuntimeInputs& inputs, std::span<const std::string_view> installed_places) {
    if (inputs.node_entry) return {"node", inputs.node_entry};
    if (auto bundled = app_runtime(inputs.executable_path)) return *std::move(bundled);
    // Taken as given, with no file test, so a wrong value is not replaced by an installed tool.
    if (inputs.cli) return {*inputs.cli, std::nullopt};
    for (std::string_view place : installed_places) {
        std::string path(place);
        if (is_regular_file(path)) return {std::move(path), std::nullopt};
    }
    return {"orvane", std::nullopt};
}

std::optional<std::string> app_pglite_assets(const std::optional<std::string>& executable_path) {
    std::optional<BundlePaths> bundle = bundle_around(executable_path);
    if (!bundle || !is_directory(bundle->assets)) return std::nullopt;
    // The explicit move is needed because a member of a local is not moved implicitly on return.
    return std::move(bundle->assets);
}

std::optional<std::string> app_orphan_guard(const std::optional<std::string>& executable_path) {
    std::optional<BundlePaths> bundle = bundle_around(executable_path);
    if (!bundle) return std::nullopt;
    return std::move(bundle->guard);
}

}  // namespace orvane
