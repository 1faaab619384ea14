// Build-time tool: writes a C++ header holding files as byte arrays, for the
// embedded page set.
//
//   embed_data OUT.hpp [--bytes NAME FILE | --page NAME HEAD BODY]...
//
// Each FILE is embedded as it is, and a page as its HEAD file followed by its
// BODY file (pages that share their head and style keep them in one file), as
// `constexpr std::uint8_t NAME[]` in namespace orvane::embedded. Plain C++:
// the tool builds wherever the app does.

#include <cstdint>
#include <cstdio>
#include <expected>
#include <fstream>
#include <iterator>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

std::expected<Bytes, std::string> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::unexpected("cannot open " + path);
    Bytes bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) return std::unexpected("cannot read " + path);
    return bytes;
}

void write_array(std::ostream& out, std::string_view name, std::span<const std::uint8_t> bytes) {
    constexpr std::size_t PER_LINE = 16;
    out << "constexpr std::uint8_t " << name << "[" << bytes.size() << "] = {";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        out << (i % PER_LINE == 0 ? "\n    " : " ") << static_cast<unsigned>(bytes[i]) << ',';
    }
    out << "\n};\n";
}

// Turns the arguments after OUT into the body of the header.
std::expected<std::string, std::string> embed(std::span<const std::string_view> args) {
    std::ostringstream body;
    for (std::size_t i = 0; i < args.size();) {
        const std::string_view option = args[i];
        const std::size_t left = args.size() - i;
        if (option == "--bytes" && left >= 3) {
            auto bytes = read_file(std::string(args[i + 2]));
            if (!bytes) return std::unexpected(bytes.error());
            write_array(body, args[i + 1], *bytes);
            i += 3;
        } else if (option == "--page" && left >= 4) {
            auto head = read_file(std::string(args[i + 2]));
            if (!head) return std::unexpected(head.error());
            auto rest = read_file(std::string(args[i + 3]));
            if (!rest) return std::unexpected(rest.error());
            head->insert(head->end(), rest->begin(), rest->end());
            write_array(body, args[i + 1], *head);
            i += 4;
        } else {
            return std::unexpected("unexpected argument: " + std::string(option));
        }
    }
    return body.str();
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    if (args.empty()) {
        std::fputs("usage: embed_data OUT.hpp [--bytes NAME FILE | --page NAME HEAD BODY]...\n", stderr);
        return 2;
    }
    const auto body = embed(std::span(args).subspan(1));
    if (!body) {
        std::fprintf(stderr, "embed_data: %s\n", body.error().c_str());
        return 1;
    }

    const std::string out_path(args[0]);
    std::ofstream out(out_path, std::ios::binary | std::ios::trunc);
    out << "// Generated at build time by embed_data; do not edit.\n"
        << "#pragma once\n\n#include <cstdint>\n\nnamespace orvane::embedded {\n\n"
        << *body << "\n}  // namespace orvane::embedded\n";
    out.close();
    if (!out) {
        std::fprintf(stderr, "embed_data: cannot write %s\n", out_path.c_str());
        std::remove(out_path.c_str());
        return 1;
    }
    return 0;
}
