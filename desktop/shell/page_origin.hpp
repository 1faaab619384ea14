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
    // Copies the page set and the policy out of `config`.
    explicit PageOrigin(const Config& config);

    // From any thread. "/" (or nothing) is "/index.html"; a path outside the
    // page set, or another host, is a 404. An HTML page comes with fresh
    // nonces in the page and its policy at every answer. Fails only when no
    // nonces could be drawn; the message says why.
    std::expected<OriginAnswer, std::string> answer(std::string_view host, std::string_view path) const;

private:
    struct File {
        std::string content_type;
        std::string bytes;
    };
    std::unordered_map<std::string, File> files_;  // by path, "/index.html"
    std::string policy_;
};

// "text/html", with or without parameters, in any case.
bool is_html_type(std::string_view content_type);

}  // namespace orvane::shell
