// The embedded-page origin: the "orvane" URI scheme that serves the page set.
#pragma once

#include "shell/shell.hpp"

namespace orvane::shell::gtk {

// Registers the origin on WebKit's default web context, serving a copy of
// config.pages under config.content_security_policy. A later call replaces
// the page set and policy for every web view.
void register_origin(const Config& config);

}  // namespace orvane::shell::gtk
