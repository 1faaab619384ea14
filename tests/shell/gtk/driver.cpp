// The shell suite's driver on GTK: windows found by widget name (the label),
// keys sent as the display sends them.
#include "driver.hpp"

#include "gui_support.hpp"

namespace orvane::test_support {

// None means that no toplevel carries the label. A window that was hidden but not destroyed stays
// in GTK's toplevel list, so it is still found and reported as Hidden.
WindowState window_state(const char* label) {
    GtkWindow* window = find_window(label);
    if (window == nullptr) return WindowState::None;
    return gtk_widget_get_visible(GTK_WIDGET(window)) ? WindowState::Shown : WindowState::Hidden;
}

// The label is looked up afresh on each poll, because the window may not exist yet when the wait
// begins. Mapped is asked for instead of visible, since the visible flag is set as soon as a show
// is requested.
bool wait_until_on_screen(const char* label) {
    return spin_until([&] {
        GtkWindow* window = find_window(label);
        return window != nullptr && gtk_widget_get_mapped(GTK_WIDGET(window));
    });
}

void close_window(const char* label) {
    if (GtkWindow* window = find_window(label)) gtk_widget_destroy(GTK_WIDGET(window));
}

// Unlike close_window, which destroys at once, this asks for a delete event from the main loop.
// Its handlers may hide or keep the window, and it still exists when this returns.
void close_from_title_bar(const char* label) {
    if (GtkWindow* window = find_window(label)) gtk_window_close(window);
}

void close_all_windows() { destroy_all_windows(); }

// Success means the label is gone from the toplevels, so a window that merely hides on Ctrl+W ends
// in false once the wait gives up.
bool press_close_key(const char* label) {
    GtkWindow* window = find_window(label);
    if (window == nullptr) return false;
    send_key(window, GDK_KEY_w, GDK_CONTROL_MASK);
    return spin_until([&] { return find_window(label) == nullptr; });
}

void press_quit_key(const char* label) {
    if (GtkWindow* window = find_window(label)) send_key(window, GDK_KEY_q, GDK_CONTROL_MASK);
}

namespace {

// The window must be realized, as it has no GdkWindow to query before that.
bool full_screen(GtkWindow* window) {
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
    return (gdk_window_get_state(surface) & GDK_WINDOW_STATE_FULLSCREEN) != 0;
}

}  // namespace

bool press_full_screen_key(const char* label) {
    GtkWindow* window = find_window(label);
    if (window == nullptr) return false;
    const bool before = full_screen(window);
    send_key(window, GDK_KEY_F11, GdkModifierType{});
    // The key toggles, so the test is for a change from the earlier state: from false it waits for
    // true, and the reverse. The pointer comparison comes first so that a window destroyed during
    // the wait is never queried.
    return spin_until([&] { return find_window(label) == window && full_screen(window) != before; });
}

// Faults are gathered in the page as text. A missing window or view returns early, with nothing
// else filled in; a load that timed out is noted and reading goes on.
ServedPage load_in_window(const char* label, const std::string& url) {
    ServedPage page;
    GtkWindow* window = find_window(label);
    WebKitWebView* view = window != nullptr ? find_web_view(window) : nullptr;
    if (view == nullptr) {
        page.faults.emplace_back("no such window");
        return page;
    }
    if (!load(view, url)) page.faults.emplace_back("the load never ended");
    WebKitURIResponse* response = webkit_web_resource_get_response(webkit_web_view_get_main_resource(view));
    page.status = static_cast<long>(webkit_uri_response_get_status_code(response));
    const char* type = webkit_uri_response_get_mime_type(response);
    page.type = type != nullptr ? type : "";
    // WebKitGTK keeps a scheme answer's headers to itself: the policy is read
    // from the page, as the one it is under. Under ours eval is refused, with
    // a report that carries the policy; with none it runs.
    const auto policy = evaluate(view,
                                 "const report = new Promise(resolve => document.addEventListener("
                                 "  'securitypolicyviolation', event => resolve(event.originalPolicy), {once: true}));"
                                 "try { eval('1'); return '-'; } catch (refused) { return await report; }");
    // A "-" says that eval ran. A failed evaluation is put in parentheses, as in "(no answer from
    // the page)", which keeps it apart from a policy.
    page.policy = policy.value_or("(" + policy.error() + ")");
    page.body = main_resource_data(view);
    if (webkit_uri_response_get_content_length(response) != page.body.size()) {
        page.faults.emplace_back("the length is not the body's");
    }
    return page;
}

const bool QUIT_ENDS_THE_PROCESS = false;

std::optional<std::string> no_display_error(std::string_view display) {
    return "cannot open display: " + std::string(display);
}

}  // namespace orvane::test_support
