// Opens one embedded page in a window of the app's shell, for looking at it:
//   page-preview [PAGE]   (PAGE: "index.html" by default, or "error.html")
// The start page is opened by nothing in the app itself.
#include <cstdio>
#include <memory>
#include <string>

#include "app.hpp"
#include "shell/shell.hpp"

int main(int argc, char** argv) {
    const std::string page = argc > 1 ? argv[1] : "index.html";
    orvane::shell::Builder builder;
    builder.setup([&](orvane::shell::App& app) {
        orvane::shell::WindowOptions options;
        options.label = "preview";
        options.url = orvane::shell::AppPath{page};
        options.title = "Orvane";
        options.inner_size = {560, 380};
        options.centered = true;
        if (auto opened = app.create_window(options); !opened) std::fprintf(stderr, "%s\n", opened.error().c_str());
    });
    auto app = std::move(builder).build(orvane::configuration_context());
    if (!app) {
        std::fprintf(stderr, "%s\n", app.error().c_str());
        return 1;
    }
    return app->run([](orvane::shell::App&, orvane::shell::RunEvent) {});
}
