// The embedded-page origin: the "orvane" URI scheme that serves the page set.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "shell/shell.hpp"

namespace orvane::shell::gtk {

// Registers the origin on the shell's web context (web_context), serving a copy of
// config.pages under config.content_security_policy. A later call replaces
// the page set and policy for every web view.
void register_origin(const Config& config);

// What a page served to a view shows for DETAIL_PLACEHOLDER: `detail_of`
// tells the detail of the window the view is in; without it, nothing. Main
// thread.
void serve_page_details(std::function<std::string(WebKitWebView*)> detail_of);

}  // namespace orvane::shell::gtk
