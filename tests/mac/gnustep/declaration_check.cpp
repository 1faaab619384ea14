// Compares our declarations of Apple interfaces (the GNUstep check's
// Foundation, AppKit and WebKit headers, the backend's own for older SDKs)
// with the table written from Apple's documentation
// (apple_declarations.txt), as clang reads the headers.
//
// Usage: apple_declaration_check TABLE HEADER... -- COMPILER ARG...
// Runs COMPILER ARG... (a -fsyntax-only -Xclang -ast-dump of a file that
// includes the headers), reads what clang declared in HEADER..., and prints
// every row that is in the table and not declared that way, and every
// declaration that the table lacks. Exits 0 when the two agree.
//
// A row is one of (fields separated by " | ", arguments by "; ", types as
// clang spells them, "-" for no macOS version):
//   class    | NAME  | SUPERCLASS [<PROTOCOL, ...>] | MACOS
//   protocol | NAME  | [PROTOCOL, ...]              | MACOS
//   method   | OWNER | -SELECTOR or +SELECTOR | RETURN TYPE | ARGUMENT TYPES | MACOS
//   type     | NAME  | INTEGER TYPE                 | MACOS
//   constant | OWNER | NAME | VALUE                 | MACOS
// A member without a version of its own has its container's.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace {

std::string trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

std::vector<std::string> split(const std::string& text, const std::string& separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(separator, start);
        parts.push_back(trim(std::string_view(text).substr(start, at - start)));
        if (at == std::string::npos) return parts;
        start = at + separator.size();
    }
}

std::string join(const std::vector<std::string>& parts, const std::string& separator) {
    std::string joined;
    for (const std::string& piece : parts) joined += (joined.empty() ? "" : separator) + piece;
    return joined;
}

// A row's key (its first three fields) and the whole row, normalised.
struct Row {
    std::string key;
    std::string text;
};

Row row_of(const std::vector<std::string>& fields) {
    return {join({fields.begin(), fields.begin() + 3}, " | "), join(fields, " | ")};
}

// Runs the command, returning what it wrote on standard output; nullopt
// when it could not run or failed.
std::optional<std::string> output_of(const std::vector<std::string>& command) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
    std::vector<char*> argv;
    for (const std::string& argument : command) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = -1;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_ends[1]);
    std::string output;
    if (spawned == 0) {
        char buffer[1 << 16];
        for (ssize_t got; (got = read(pipe_ends[0], buffer, sizeof buffer)) > 0;) {
            output.append(buffer, static_cast<std::size_t>(got));
        }
    }
    close(pipe_ends[0]);
    if (spawned != 0) return std::nullopt;
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return output;
}

// One line of clang's text AST dump.
struct Node {
    int depth = 0;
    std::string kind;
    std::string text;  // after the kind
    std::string file;  // of the node's own location, as far as the dump tells
};

// Carries `file` over the locations in `text` ("path:line:col",
// "line:L:C", "col:C", "<scratch space>:L:C"), in order.
void follow_locations(std::string_view text, std::string& file) {
    const auto digits_from = [&](std::size_t at) {
        std::size_t end = at;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
        return end;
    };
    for (std::size_t colon = text.find(':'); colon != std::string_view::npos; colon = text.find(':', colon + 1)) {
        const std::size_t line_end = digits_from(colon + 1);
        if (line_end == colon + 1 || line_end >= text.size() || text[line_end] != ':') continue;
        if (digits_from(line_end + 1) == line_end + 1 || colon == 0) continue;
        std::size_t start = 0;
        if (text[colon - 1] == '>') {
            start = text.rfind('<', colon - 1);
            if (start == std::string_view::npos) continue;
        } else {
            const std::size_t before = text.find_last_of(" <>,'", colon - 1);
            start = before == std::string_view::npos ? 0 : before + 1;
        }
        const std::string_view name = text.substr(start, colon - start);
        if (!name.empty() && name != "line" && name != "col") file = name;
    }
}

// Splits the dump into nodes. A location names its file only when the file
// differs from that of the location printed before it, so the file is
// carried over from line to line; quoted types, which may name files too,
// are not locations.
std::vector<Node> parse_dump(const std::string& dump) {
    std::vector<Node> nodes;
    std::string file;
    std::istringstream lines(dump);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t start = line.find_first_not_of("|` -");
        if (start == std::string::npos) continue;
        Node node;
        node.depth = static_cast<int>(start / 2);
        const std::size_t kind_end = line.find(' ', start);
        node.kind = line.substr(start, kind_end - start);
        node.text = kind_end == std::string::npos ? "" : line.substr(kind_end + 1);
        follow_locations(std::string_view(node.text).substr(0, node.text.find('\'')), file);
        node.file = file;
        nodes.push_back(std::move(node));
    }
    return nodes;
}

// The quoted strings of a node's text, in order ('A':'B' gives A and B).
std::vector<std::string> quoted(const std::string& text) {
    std::vector<std::string> strings;
    for (std::size_t at = text.find('\''); at != std::string::npos;) {
        const std::size_t close = text.find('\'', at + 1);
        if (close == std::string::npos) break;
        strings.push_back(text.substr(at + 1, close - at - 1));
        at = text.find('\'', close + 1);
    }
    return strings;
}

// The words of a node's text after its address, range and location.
std::vector<std::string> words_after_location(const std::string& text) {
    std::string rest = text.substr(0, text.find('\''));
    const std::size_t range_end = rest.rfind("> ");
    if (range_end != std::string::npos) rest = rest.substr(range_end + 2);
    std::istringstream in(rest);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    // The first word is the node's location.
    if (!words.empty()) words.erase(words.begin());
    return words;
}

class Reader {
public:
    explicit Reader(std::vector<Node> nodes) : nodes_(std::move(nodes)) {}

    // The rows of every top-level declaration made in one of `files`, and of
    // those in a top-level extern "C" block.
    std::vector<Row> rows(const std::vector<std::string>& files) {
        std::vector<Row> made;
        for (std::size_t i = 0; i < nodes_.size(); ++i) {
            const Node& node = nodes_[i];
            if (node.depth != 1) continue;
            const bool ours = std::ranges::any_of(files, [&](const std::string& file) {
                return node.file.size() >= file.size() &&
                       node.file.compare(node.file.size() - file.size(), file.size(), file) == 0;
            });
            if (!ours) continue;
            // Those in an extern "C" block, as C's are declared for C++.
            if (node.kind == "LinkageSpecDecl") {
                for (std::size_t child : children(i)) read_declaration(child, made);
                continue;
            }
            read_declaration(i, made);
        }
        return made;
    }

private:
    // The children of node i, by index.
    std::vector<std::size_t> children(std::size_t i) const {
        std::vector<std::size_t> found;
        for (std::size_t j = i + 1; j < nodes_.size() && nodes_[j].depth > nodes_[i].depth; ++j) {
            if (nodes_[j].depth == nodes_[i].depth + 1) found.push_back(j);
        }
        return found;
    }

    // The macOS version of node i's own availability attribute, or "".
    std::string version(std::size_t i) const {
        for (std::size_t child : children(i)) {
            if (nodes_[child].kind != "AvailabilityAttr") continue;
            // "... <range> macos 10.13 0 0 ..."
            const std::string& text = nodes_[child].text;
            const std::size_t at = text.find("> macos ");
            if (at == std::string::npos) continue;
            std::istringstream in(text.substr(at + 8));
            std::string introduced;
            in >> introduced;
            return introduced;
        }
        return "";
    }

    static std::string or_dash(const std::string& value) { return value.empty() ? "-" : value; }

    void read_declaration(std::size_t i, std::vector<Row>& made) const {
        const Node& node = nodes_[i];
        const std::vector<std::string> words = words_after_location(node.text);
        const std::string own_version = version(i);
        if (node.kind == "ObjCInterfaceDecl" || node.kind == "ObjCProtocolDecl" || node.kind == "ObjCCategoryDecl") {
            std::string owner = words.empty() ? "" : words.back();
            std::string super;
            std::vector<std::string> protocols;
            for (std::size_t child : children(i)) {
                const Node& c = nodes_[child];
                if (c.kind == "super") super = quoted(c.text).at(0);
                if (c.kind == "ObjCProtocol") protocols.push_back(quoted(c.text).at(0));
                if (node.kind == "ObjCCategoryDecl" && c.kind == "ObjCInterface") owner = quoted(c.text).at(0);
            }
            if (node.kind == "ObjCInterfaceDecl" && !super.empty()) {
                const std::string conforms = protocols.empty() ? "" : " <" + join(protocols, ", ") + ">";
                made.push_back(row_of({"class", owner, super + conforms, or_dash(own_version)}));
            }
            if (node.kind == "ObjCProtocolDecl") {
                made.push_back(row_of({"protocol", owner, join(protocols, ", "), or_dash(own_version)}));
            }
            for (std::size_t child : children(i)) {
                if (nodes_[child].kind == "ObjCMethodDecl") read_method(child, owner, own_version, made);
            }
        } else if (node.kind == "EnumDecl") {
            const std::vector<std::string> types = quoted(node.text);
            const bool named = !words.empty() && words.back() != "prev" && words.back().rfind("0x", 0) != 0;
            const std::string owner = named ? words.back() : (types.empty() ? "" : types.front());
            bool has_constants = false;
            for (std::size_t child : children(i)) {
                if (nodes_[child].kind != "EnumConstantDecl") continue;
                has_constants = true;
                const std::vector<std::string> names = words_after_location(nodes_[child].text);
                const std::string value = value_of(child);
                const std::string member_version = version(child);
                made.push_back(row_of({"constant", owner, names.empty() ? "" : names.back(), value,
                                       or_dash(member_version.empty() ? own_version : member_version)}));
            }
            if (named && has_constants) {
                made.push_back(row_of({"type", owner, types.empty() ? "" : types.front(), or_dash(own_version)}));
            }
        } else if (node.kind == "VarDecl") {
            std::string type = quoted(node.text).at(0);
            if (type.rfind("const ", 0) == 0) type = type.substr(6);
            made.push_back(
                row_of({"constant", type, words.empty() ? "" : words.back(), value_of(i), or_dash(own_version)}));
        }
    }

    void read_method(std::size_t i, const std::string& owner, const std::string& container_version,
                     std::vector<Row>& made) const {
        const std::vector<std::string> words = words_after_location(nodes_[i].text);
        // [... "implicit"] "-" or "+", then the selector.
        std::string sign, selector;
        for (std::size_t w = 0; w + 1 < words.size(); ++w) {
            if (words[w] == "-" || words[w] == "+") {
                sign = words[w];
                selector = words[w + 1];
            }
        }
        std::vector<std::string> arguments;
        for (std::size_t child : children(i)) {
            if (nodes_[child].kind == "ParmVarDecl") arguments.push_back(quoted(nodes_[child].text).at(0));
        }
        const std::string own = version(i);
        made.push_back(row_of({"method", owner, sign + selector, quoted(nodes_[i].text).at(0), join(arguments, "; "),
                               or_dash(own.empty() ? container_version : own)}));
    }

    // The "value: Int N" under node i, or "?".
    std::string value_of(std::size_t i) const {
        for (std::size_t j = i + 1; j < nodes_.size() && nodes_[j].depth > nodes_[i].depth; ++j) {
            if (nodes_[j].kind == "value:") {
                std::istringstream in(nodes_[j].text);
                std::string type, value;
                in >> type >> value;
                return value;
            }
        }
        return "?";
    }

    std::vector<Node> nodes_;
};

std::vector<Row> read_table(const std::string& path, bool& ok) {
    std::ifstream in(path);
    ok = static_cast<bool>(in);
    std::vector<Row> rows;
    for (std::string line; std::getline(in, line);) {
        const std::string text = trim(line);
        if (text.empty() || text.front() == '#') continue;
        std::vector<std::string> fields = split(text, " | ");
        if (fields.size() < 4) {
            std::cerr << path << ": not a row: " << text << "\n";
            ok = false;
            continue;
        }
        rows.push_back(row_of(fields));
    }
    return rows;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const auto dashes = std::ranges::find(arguments, "--");
    if (arguments.size() < 2 || dashes == arguments.end() || dashes - arguments.begin() < 2 ||
        dashes + 1 == arguments.end()) {
        std::cerr << "usage: apple_declaration_check TABLE HEADER... -- COMPILER ARG...\n";
        return 2;
    }
    bool table_ok = false;
    const std::vector<Row> table = read_table(arguments.front(), table_ok);
    if (!table_ok) {
        std::cerr << "cannot read the table " << arguments.front() << "\n";
        return 2;
    }
    const std::vector<std::string> headers(arguments.begin() + 1, dashes);
    const auto dump = output_of({dashes + 1, arguments.end()});
    if (!dump) {
        std::cerr << "the compiler did not dump the declarations\n";
        return 2;
    }
    const std::vector<Row> declared = Reader(parse_dump(*dump)).rows(headers);

    std::map<std::string, std::string> declared_by_key;
    for (const Row& row : declared) declared_by_key[row.key] = row.text;
    std::set<std::string> table_keys;
    int differences = 0;
    for (const Row& row : table) {
        table_keys.insert(row.key);
        const auto found = declared_by_key.find(row.key);
        if (found == declared_by_key.end()) {
            std::cout << "not declared:   " << row.text << "\n";
            ++differences;
        } else if (found->second != row.text) {
            std::cout << "declared as:    " << found->second << "\n   table says:  " << row.text << "\n";
            ++differences;
        }
    }
    // A class declared ahead (@class) and then defined has the row of its
    // definition, the later one.
    for (const auto& [key, text] : declared_by_key) {
        if (!table_keys.contains(key)) {
            std::cout << "not in table:   " << text << "\n";
            ++differences;
        }
    }
    const std::size_t agreeing =
        table.size() - static_cast<std::size_t>(std::ranges::count_if(table, [&](const Row& row) {
            const auto found = declared_by_key.find(row.key);
            return found == declared_by_key.end() || found->second != row.text;
        }));
    std::cout << agreeing << " of " << table.size() << " rows agree with the declarations; " << differences
              << " difference(s)\n";
    return differences == 0 ? 0 : 1;
}
