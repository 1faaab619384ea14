#include "shell/gtk/web_context.hpp"

#include <unistd.h>

#include <cstdint>

#include "shell/memory_limit.hpp"

namespace orvane::shell::gtk {
namespace {

std::uint64_t machine_memory() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long page_size = ::sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || page_size <= 0) return 0;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size);
}

WebKitWebContext* make_web_context() {
    WebKitMemoryPressureSettings* settings = webkit_memory_pressure_settings_new();
    webkit_memory_pressure_settings_set_memory_limit(
        settings, static_cast<guint>(web_process_memory_limit_mib(machine_memory())));
    // Ended once it reaches the limit, after WebKit's own attempts to free
    // memory (from half the limit on): without a kill threshold a web
    // process is never ended for its memory.
    webkit_memory_pressure_settings_set_kill_threshold(settings, 1.0);
    // The data manager is WebKit's default one, as on its default context.
    auto* context =
        WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "memory-pressure-settings", settings, nullptr));
    webkit_memory_pressure_settings_free(settings);
    return context;
}

}  // namespace

WebKitWebContext* web_context() {
    static WebKitWebContext* const context = make_web_context();
    return context;
}

}  // namespace orvane::shell::gtk
