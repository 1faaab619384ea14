/*
 * Gives an HTML page its style nonces and the policy that admits them. apply_fresh_style_nonces
 * counts the placeholders, draws that many random numbers and hands both to apply_style_nonces,
 * which writes each number into the page and into the style directive. The policy is split into
 * directives, changed as a list and joined again, so its spacing comes out normalised while the
 * order of its directives stays.
 */
#include "shell/style_nonce.hpp"

#include <algorithm>
#include <cstddef>
#include <iterator>

#include "shell/shell.hpp"
#include "sys/os_error.hpp"
#include "sys/random.hpp"

namespace orvane::shell {
namespace {

struct Directive {
    std::string name;
    std::vector<std::string> sources;
};

bool is_policy_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// Directive names and keywords such as 'none' ignore ASCII case in a policy, so "Style-Src" has to
// match "style-src".
bool same_name(std::string_view a, std::string_view b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return std::ranges::equal(a, b, {}, lower, lower);
}

std::vector<std::string> split_words(std::string_view text) {
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at < text.size()) {
        if (is_policy_space(text[at])) {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < text.size() && !is_policy_space(text[end])) ++end;
        words.emplace_back(text.substr(at, end - at));
        at = end;
    }
    return words;
}

std::vector<Directive> parse_policy(std::string_view policy) {
    std::vector<Directive> directives;
    std::size_t at = 0;
    while (at <= policy.size()) {
        // With no further ';', find gives npos and min cuts it to the policy's size; at then
        // becomes size + 1, which ends the loop.
        std::size_t end = std::min(policy.find(';', at), policy.size());
        std::vector<std::string> words = split_words(policy.substr(at, end - at));
        // An empty stretch, as in "a; ;b" or after a closing ';', yields no directive.
        if (!words.empty()) {
            Directive directive{std::move(words.front()), {}};
            directive.sources.assign(std::make_move_iterator(words.begin() + 1), std::make_move_iterator(words.end()));
            directives.push_back(std::move(directive));
        }
        at = end + 1;
    }
    return directives;
}

std::string format_policy(const std::vector<Directive>& directives) {
    std::string policy;
    for (const Directive& directive : directives) {
        if (!policy.empty()) policy += "; ";
        policy += directive.name;
        for (const std::string& source : directive.sources) {
            policy += ' ';
            policy += source;
        }
    }
    return policy;
}

// The directive that governs styles: the first style-src (a browser ignores
// any later one), or a new one that starts from default-src's sources.
Directive& style_directive(std::vector<Directive>& directives) {
    auto named = [&](std::string_view name) {
        return std::ranges::find_if(directives, [&](const Directive& d) { return same_name(d.name, name); });
    };
    // The reference points into the vector, so it holds only until another directive is added.
    if (auto style = named("style-src"); style != directives.end()) return *style;
    Directive style{"style-src", {}};
    if (auto fallback = named("default-src"); fallback != directives.end()) {
        // 'none' has meaning only as the sole source of a directive, and nonces are about to be
        // appended to this list.
        std::ranges::copy_if(fallback->sources, std::back_inserter(style.sources),
                             [](const std::string& source) { return !same_name(source, "'none'"); });
    }
    return directives.emplace_back(std::move(style));
}

}  // namespace

std::size_t count_style_nonce_placeholders(std::string_view html) {
    std::size_t count = 0;
    // Steps over whole placeholders just as apply_style_nonces does, so the count equals the
    // number of nonces that function uses.
    for (std::size_t at = html.find(STYLE_NONCE_PLACEHOLDER); at != std::string_view::npos;
         at = html.find(STYLE_NONCE_PLACEHOLDER, at + STYLE_NONCE_PLACEHOLDER.size())) {
        ++count;
    }
    return count;
}

NoncedPage apply_style_nonces(std::string_view html, std::string_view policy, std::span<const std::uint64_t> nonces) {
    // Leaves before the policy is parsed: a page without placeholders gains no style-src, and its
    // policy keeps its exact spelling.
    if (nonces.empty()) return {std::string(html), std::string(policy)};

    NoncedPage page;
    std::vector<Directive> directives = parse_policy(policy);
    Directive& style = style_directive(directives);
    std::size_t at = 0;
    for (std::uint64_t nonce : nonces) {
        std::size_t found = html.find(STYLE_NONCE_PLACEHOLDER, at);
        // Surplus nonces are neither written nor added to the policy. With too few, the remaining
        // placeholders stay in the page as text.
        if (found == std::string_view::npos) break;
        std::string number = std::to_string(nonce);
        page.html.append(html.substr(at, found - at)).append(number);
        // The page and the policy must carry the same digits: for 42 the page gets 42 and the
        // directive gets 'nonce-42'.
        style.sources.push_back("'nonce-" + number + "'");
        at = found + STYLE_NONCE_PLACEHOLDER.size();
    }
    // What follows the last placeholder, or the whole page if none was found.
    page.html.append(html.substr(at));
    page.policy = format_policy(directives);
    return page;
}

std::expected<std::vector<std::uint64_t>, std::string> random_nonces(std::size_t count) {
    std::vector<std::uint64_t> nonces(count);
    // The numbers are filled in place through a byte view of the vector; a result other than zero
    // is an error code, and no nonces are returned then.
    if (const int error = sys::random_bytes(std::as_writable_bytes(std::span(nonces)))) {
        return std::unexpected("cannot draw a style nonce: " + sys::error_description(error));
    }
    return nonces;
}

std::expected<NoncedPage, std::string> apply_fresh_style_nonces(std::string_view html, std::string_view policy) {
    // Drawn anew at each call, so a nonce seen in one answer does not match the policy of the
    // next.
    auto nonces = random_nonces(count_style_nonce_placeholders(html));
    if (!nonces) return std::unexpected(std::move(nonces.error()));
    return apply_style_nonces(html, policy, *nonces);
}

}  // namespace orvane::shell
