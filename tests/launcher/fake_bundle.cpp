/*
 * Lays out a throwaway app bundle around the built launcher and a fake runtime, and reads back the
 * record that runtime leaves when started. FakeBundle::create makes the directories from the root
 * down, each through its parent's descriptor, then fills them with install_executables and
 * install_resources, which also work alone on a directory the caller has open. launch_environment
 * tells the runtime where to write, and read_record parses that file afterwards. Failures travel
 * back as text in std::expected, leaving the caller to report them.
 */
#include "fake_bundle.hpp"

#include <fcntl.h>

#include <charconv>
#include <cstdlib>
#include <string_view>

#include "fake_runtime.hpp"

namespace orvane::test_support {

namespace {

// Splits the fields the fake runtime wrote, each ended by a NUL byte.
class Fields {
public:
    explicit Fields(std::string_view text) : rest_(text) {}

    // Takes the next field off the front. Text without a closing NUL is refused, so a record cut
    // off mid-field is noticed; two NULs in a row give an empty field.
    std::optional<std::string> text() {
        std::size_t end = rest_.find('\0');
        if (end == std::string_view::npos) {
            return std::nullopt;
        }
        std::string field{rest_.substr(0, end)};
        rest_.remove_prefix(end + 1);
        return field;
    }

    // Gives nothing when the field is missing, does not start with a number, or is out of range
    // for Number.
    template <typename Number>
    std::optional<Number> number() {
        std::optional<std::string> field = text();
        Number value{};
        if (!field || std::from_chars(field->data(), field->data() + field->size(), value).ec != std::errc{}) {
            return std::nullopt;
        }
        return value;
    }

    // Reads a count and then that many fields: "2", "a", "b" gives {a, b}. Running out of fields
    // early refuses the whole list.
    std::optional<std::vector<std::string>> list() {
        std::optional<std::size_t> count = number<std::size_t>();
        if (!count) {
            return std::nullopt;
        }
        std::vector<std::string> items;
        for (std::size_t i = 0; i < *count; ++i) {
            std::optional<std::string> item = text();
            if (!item) {
                return std::nullopt;
            }
            items.push_back(std::move(*item));
        }
        return items;
    }

    bool done() const { return rest_.empty(); }

private:
    // A view into the caller's text, which must outlive this object.
    std::string_view rest_;
};

// Mode 0755 makes the copy executable, which the launcher and runtime need in order to be started.
std::expected<void, std::string> copy_file_at(const char* from, int dir, const std::string& name) {
    std::optional<std::string> bytes = read_file(from);
    if (!bytes) {
        return std::unexpected(std::string("cannot read ") + from);
    }
    return write_file_at(dir, name, *bytes, 0755);
}

}  // namespace

// Has three outcomes: an error when the file is unreadable or malformed, a success holding nothing
// when no file is found, and a success holding the record.
std::expected<std::optional<RuntimeRecord>, std::string> read_record(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        return std::nullopt;
    }
    std::optional<std::string> text = read_file(path);
    if (!text) {
        return std::unexpected("cannot read " + path.string());
    }
    Fields fields{*text};
    // These reads must keep the order in which the fake runtime writes: pid, arguments,
    // environment. They are checked together below, where leftover bytes also count as malformed.
    std::optional<pid_t> pid = fields.number<pid_t>();
    std::optional<std::vector<std::string>> argv = fields.list();
    std::optional<std::vector<std::string>> env = fields.list();
    if (!pid || !argv || !env || !fields.done()) {
        return std::unexpected("malformed runtime record " + path.string());
    }
    return RuntimeRecord{.pid = *pid, .argv = std::move(*argv), .env = std::move(*env)};
}

std::vector<std::string> launch_environment(const std::filesystem::path& record) {
    std::vector<std::string> env{"PATH=/usr/bin:/bin", std::string(RECORD_VARIABLE) + "=" + record.string()};
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
        // Passed on only when set, so an unset option does not reach the launcher as an empty one.
        if (const char* value = std::getenv(name)) {
            env.push_back(std::string(name) + "=" + value);
        }
    }
    return env;
}

std::expected<void, std::string> install_executables(int dir) {
    if (auto launcher = copy_file_at(LAUNCHER_PATH, dir, "orvane-cli"); !launcher) {
        return launcher;
    }
    return copy_file_at(FAKE_RUNTIME_PATH, dir, "orvane-sidecar");
}

std::expected<void, std::string> install_resources(int contents, const std::vector<std::string>& extra_entries) {
    auto resources = make_directory_at(contents, "Resources");
    if (!resources) {
        return std::unexpected(resources.error());
    }
    auto pglite = make_directory_at(resources->get(), "pglite");
    auto cli_runtime = make_directory_at(resources->get(), "cli-runtime");
    if (!pglite || !cli_runtime) {
        return std::unexpected(!pglite ? pglite.error() : cli_runtime.error());
    }
    auto dist = make_directory_at(cli_runtime->get(), "dist");
    if (!dist) {
        return std::unexpected(dist.error());
    }
    auto written = write_file_at(dist->get(), "index.js", "console.log('orvane');\n", 0644);
    // Stops at the first failed write, so the error returned is that of the file that failed.
    for (const std::string& name : extra_entries) {
        if (!written) {
            break;
        }
        written = write_file_at(dist->get(), name, "", 0644);
    }
    return written;
}

std::expected<FakeBundle, std::string> FakeBundle::create() {
    // The bundle owns the temporary directory from here on, and returning it hands that ownership
    // to the caller; the descriptors opened below are needed only during setup.
    FakeBundle bundle{ScratchDir{}};
    sys::UniqueFd root{open(bundle.root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (!root) {
        return std::unexpected("cannot open " + bundle.root().string());
    }
    auto app = make_directory_at(root.get(), "Orvane.app");
    if (!app) {
        return std::unexpected(app.error());
    }
    auto contents = make_directory_at(app->get(), "Contents");
    if (!contents) {
        return std::unexpected(contents.error());
    }
    auto macos = make_directory_at(contents->get(), "MacOS");
    if (!macos) {
        return std::unexpected(macos.error());
    }
    auto installed = install_executables(macos->get());
    if (installed) {
        installed = install_resources(contents->get());
    }
    if (!installed) {
        return std::unexpected(installed.error());
    }
    return bundle;
}

}  // namespace orvane::test_support
