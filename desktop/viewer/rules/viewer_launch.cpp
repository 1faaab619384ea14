/*
 * Builds the viewer's command line and its environment changes as plain data, then merges such
 * changes into a list of "NAME=value" strings. Nothing is started here.
 */
#include "viewer/rules/viewer_launch.hpp"

#include "shared/environment.hpp"

namespace orvane {

ViewerLaunch viewer_launch(const CliRuntime& runtime, std::uint16_t port, const std::optional<std::string>& search_path,
                           const std::optional<std::string>& pglite_assets) {
    // The program also goes in as the first argument, the argv[0] a process expects; the entry
    // file, if present, must precede "viewer".
    ViewerLaunch launch{runtime.program, {runtime.program}, {}};
    if (runtime.entry) launch.arguments.push_back(*runtime.entry);
    launch.arguments.insert(launch.arguments.end(), {"viewer", "--port", std::to_string(port), "--no-open"});

    launch.environment_changes = {{"ORVANE_VIEWER_DESKTOP", "1"},
                                  {"ORVANE_DESKTOP_APP_VERSION", std::string(APP_VERSION)}};
    // With no search path no change is recorded, so an inherited PATH stays as it is.
    if (search_path) launch.environment_changes.emplace_back("PATH", *search_path);
    if (pglite_assets) launch.environment_changes.emplace_back("ORVANE_PGLITE_ASSETS", *pglite_assets);
    return launch;
}

// The first assignment of a name is overwritten in place and later ones are erased: A=1, PATH=x,
// PATH=y with PATH set to z gives A=1, PATH=z.
std::vector<std::string> apply_environment_changes(std::vector<std::string> environment,
                                                   const std::vector<std::pair<std::string, std::string>>& changes) {
    for (const auto& [name, value] : changes) {
        std::string assignment = name + "=" + value;
        bool replaced = false;
        for (auto it = environment.begin(); it != environment.end();) {
            if (assigns_variable(*it, name)) {
                if (replaced) {
                    it = environment.erase(it);
                    // erase already returned the following element, so advancing as well would
                    // skip one.
                    continue;
                }
                *it = assignment;
                replaced = true;
            }
            ++it;
        }
        if (!replaced) environment.push_back(std::move(assignment));
    }
    return environment;
}

}  // namespace orvane
