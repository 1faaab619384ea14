// The embedded-page origin's answers, the same for every backend: a backend
// hands over a request's host and decoded path and sends back what it gets.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <unordered_map>

#include "shell/shell.hpp"

namespace orvane::shell {

struct OriginAnswer {
    int status = 200;
    std::string content_type;
    std::string body;
    std::string policy;  // the Content-Security-Policy header's value; empty: no header
};

class PageOrigin {
public:
    // Copies the page set and the policy out of `config`; `reload_key` is
    // the name of the backend's reload key, for RELOAD_KEY_PLACEHOLDER.
    PageOrigin(const Config& config, std::string reload_key);

    // From any thread. "/" (or nothing) is "/index.html"; a path outside the
    // page set, or another host, is a 404. An HTML page comes with fresh
    // nonces in the page and its policy at every answer, then with
    // DETAIL_PLACEHOLDER and RELOAD_KEY_PLACEHOLDER filled in as HTML text
    // (`detail` is the asking window's, AppPath::detail; a request's query
    // counts for nothing); a page holding neither is served as it is but for
    // the nonces. Fails only when no nonces could be drawn; the message says
    // why.
    std::expected<OriginAnswer, std::string> answer(std::string_view host, std::string_view path,
                                                    std::string_view detail = {}) const;

private:
    struct File {
        std::string content_type;
        std::string bytes;
    };
    std::unordered_map<std::string, File> files_;  // by path, "/index.html"
    std::string policy_;
    std::string reload_key_;
};

// The percent-decoded value of the parameter `name` in a query
// ("a=1&detail=exit%20status%3A%201"; '+' is a space); empty when absent.
std::string query_parameter(std::string_view query, std::string_view name);

// `value` percent-encoded as a query parameter's value, all but the
// unreserved ASCII: query_parameter gives it back as it was.
std::string query_value(std::string_view value);

// `text` made safe as HTML text and attribute values: & < > " ' escaped.
std::string html_text(std::string_view text);

// "text/html", with or without parameters, in any case.
bool is_html_type(std::string_view content_type);

}  // namespace orvane::shell
