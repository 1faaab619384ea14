// The shell suite's driver on GTK: windows found by widget name (the label),
// keys sent as the display sends them.
#include "driver.hpp"

#include "gui_support.hpp"

namespace orvane::test_support {

WindowState window_state(const char* label) {
    GtkWindow* window = find_window(label);
    if (window == nullptr) return WindowState::None;
    return gtk_widget_get_visible(GTK_WIDGET(window)) ? WindowState::Shown : WindowState::Hidden;
}

bool wait_until_on_screen(const char* label) {
    return spin_until([&] {
        GtkWindow* window = find_window(label);
        return window != nullptr && gtk_widget_get_mapped(GTK_WIDGET(window));
    });
}

void close_window(const char* label) {
    if (GtkWindow* window = find_window(label)) gtk_widget_destroy(GTK_WIDGET(window));
}

void close_from_title_bar(const char* label) {
    if (GtkWindow* window = find_window(label)) gtk_window_close(window);
}

void close_all_windows() { destroy_all_windows(); }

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
    return spin_until([&] { return find_window(label) == window && full_screen(window) != before; });
}

const bool QUIT_ENDS_THE_PROCESS = false;

std::optional<std::string> no_display_error(std::string_view display) {
    return "cannot open display: " + std::string(display);
}

}  // namespace orvane::test_support
