// The app's two windows as the display shows them: sizes after a user's
// attempt to shrink or grow them, title bars, and where they are placed.
#include <gtest/gtest.h>
// After gtest: Xlib's macros clash with its names.
#include <gdk/gdkx.h>
#undef None
#undef Bool

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "app.hpp"
#include "gui_support.hpp"
#include "shell/shell.hpp"
#include "startup.hpp"
#include "sys/process.hpp"
#include "test_support.hpp"

namespace orvane {
namespace {

using test_support::find_web_view;
using test_support::find_window;
using test_support::spin_until;

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
    int centre_x() const { return x + width / 2; }
    int centre_y() const { return y + height / 2; }
};

// Where the web view, i.e. the window's inner content, is on the screen.
Rect content_rect(GtkWindow* window) {
    GtkWidget* view = GTK_WIDGET(find_web_view(window));
    Rect rect{0, 0, gtk_widget_get_allocated_width(view), gtk_widget_get_allocated_height(view)};
    int origin_x = 0, origin_y = 0, inside_x = 0, inside_y = 0;
    gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(window)), &origin_x, &origin_y);
    gtk_widget_translate_coordinates(view, GTK_WIDGET(window), 0, 0, &inside_x, &inside_y);
    rect.x = origin_x + inside_x;
    rect.y = origin_y + inside_y;
    return rect;
}

// The window with whatever the window manager draws around it.
Rect frame_rect(GtkWindow* window) {
    GdkRectangle frame{};
    gdk_window_get_frame_extents(gtk_widget_get_window(GTK_WIDGET(window)), &frame);
    return {frame.x, frame.y, frame.width, frame.height};
}

Rect screen_rect() {
    GdkRectangle screen{};
    gdk_monitor_get_geometry(gdk_display_get_primary_monitor(gdk_display_get_default()), &screen);
    if (screen.width == 0) gdk_monitor_get_geometry(gdk_display_get_monitor(gdk_display_get_default(), 0), &screen);
    return {screen.x, screen.y, screen.width, screen.height};
}

std::string normal_hints(unsigned long xid) {
    return test_support::command_output("xprop -id " + std::to_string(xid) + " WM_NORMAL_HINTS");
}

// Asks for a new size from outside, as a user dragging the border does: an
// X request that the window manager grants within the window's hints.
void request_size(GtkWindow* window, int width, int height) {
    const auto xid = gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(window)));
    const std::string command =
        "xdotool windowsize " + std::to_string(xid) + " " + std::to_string(width) + " " + std::to_string(height);
    const auto outcome = test_support::run_process(
        {.program = "/bin/sh", .argv = {"sh", "-c", command}, .env = sys::current_environment()});
    ASSERT_TRUE(outcome) << outcome.error();
    ASSERT_EQ(outcome->exit_status, 0) << command << ": " << outcome->err;
}

// Whether the window asked the window manager for a place of its own (a
// window manager left to itself may put it anywhere, or also in the middle).
bool requests_its_position(GtkWindow* window) {
    const auto xid = gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(window)));
    const std::string hints = normal_hints(xid);
    return hints.find("program specified location") != std::string::npos ||
           hints.find("user specified location") != std::string::npos;
}

// Waits until the content has kept its place and size for a while, and
// gives them back.
Rect settle(GtkWindow* window) {
    Rect last = content_rect(window);
    int steady = 0;
    spin_until([&] {
        const Rect now = content_rect(window);
        steady = (now.width == last.width && now.height == last.height && now.x == last.x && now.y == last.y)
                     ? steady + 1
                     : 0;
        last = now;
        g_usleep(10000);
        return steady >= 30;
    });
    return last;
}

bool mapped(const char* label) {
    return spin_until([&] {
        GtkWindow* found = find_window(label);
        return found != nullptr && gtk_widget_get_mapped(GTK_WIDGET(found));
    });
}

class AppWindows : public ::testing::Test {
protected:
    void SetUp() override {
        auto built = shell::Builder().build(configuration_context());
        ASSERT_TRUE(built) << built.error();
        app_.emplace(*std::move(built));
    }
    void TearDown() override {
        test_support::destroy_all_windows();
        app_.reset();
    }
    std::optional<shell::App> app_;
};

// What holds on X11 and Wayland alike: the sizes the windows open at, and
// which of them the user may resize. The X11 tests below also resize them
// through the window manager, which a headless Wayland compositor cannot
// stand in for.
TEST_F(AppWindows, EachWindowOpensAtItsSizeOnAnyDisplay) {
    ASSERT_TRUE(open_main_window(*app_, test_support::unused_port()));
    show_startup_failure(*app_, "a failure for the test");
    const struct {
        const char* label;
        int width;
        int height;
        bool resizable;
    } cases[] = {
        {"main", 1280, 820, true},
        {"error", 560, 380, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(mapped(c.label));
        GtkWindow* window = find_window(c.label);
        const Rect opened = settle(window);
        EXPECT_EQ(opened.width, c.width);
        EXPECT_EQ(opened.height, c.height);
        EXPECT_EQ(gtk_window_get_resizable(window), c.resizable);
    }
}

TEST_F(AppWindows, MainWindowIsCentredResizableDownToItsMinimumWithItsOwnTitleBarAboveThePage) {
    // Nothing need answer on the port: only the window is looked at.
    ASSERT_TRUE(open_main_window(*app_, test_support::unused_port()));
    ASSERT_TRUE(mapped("main"));
    GtkWindow* window = find_window("main");
    const Rect screen = screen_rect();

    const Rect opened = settle(window);
    EXPECT_EQ(opened.width, 1280);
    EXPECT_EQ(opened.height, 820);
    EXPECT_NEAR(opened.centre_x(), screen.centre_x(), 2);
    // The title bar and the content, together.
    const int bar_height = gtk_window_get_titlebar(window) != nullptr
                               ? gtk_widget_get_allocated_height(gtk_window_get_titlebar(window))
                               : 0;
    EXPECT_NEAR(opened.centre_y() - bar_height / 2, screen.centre_y(), 2);
    EXPECT_TRUE(requests_its_position(window));

    // The window's own header bar is its title bar, with no title bar of
    // the window manager: it stands above the content, which starts at its
    // bottom edge, so nothing of the window lies over the page.
    const Rect frame = frame_rect(window);
    int own_x = 0, own_y = 0;
    gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(window)), &own_x, &own_y);
    EXPECT_EQ(frame.y, own_y) << "the window manager drew a title bar";
    GtkWidget* header = gtk_window_get_titlebar(window);
    ASSERT_TRUE(header != nullptr && GTK_IS_HEADER_BAR(header)) << "no header bar as the title bar";
    EXPECT_TRUE(gtk_widget_get_mapped(header));
    EXPECT_STREQ(gtk_header_bar_get_title(GTK_HEADER_BAR(header)), "Orvane");
    const int header_height = gtk_widget_get_allocated_height(header);
    EXPECT_GT(header_height, 20);
    int header_x = -1, header_y = -1;
    gtk_widget_translate_coordinates(header, GTK_WIDGET(find_web_view(window)), 0, header_height, &header_x, &header_y);
    EXPECT_EQ(header_y, 0) << "the content starts where the header bar ends";
    EXPECT_LE(opened.y - header_height - frame.y, 60) << "no more above the title bar than the window's own shadow";

    // Each request is waited for (up to the minute of spin_until), as the
    // window manager may take its time under load.
    request_size(window, 200, 150);
    spin_until([&] { return content_rect(window).width < 1280 && content_rect(window).height < 820; });
    const Rect shrunk = settle(window);
    EXPECT_EQ(shrunk.width, 760);
    EXPECT_EQ(shrunk.height, 560);

    request_size(window, 1500, 950);
    spin_until([&] { return content_rect(window).width > 760 && content_rect(window).height > 560; });
    const Rect grown = settle(window);
    EXPECT_GT(grown.width, 1280);
    EXPECT_GT(grown.height, 820);
}

TEST_F(AppWindows, ErrorWindowIsCentredFixedInSizeWithTheStandardTitleBar) {
    show_startup_failure(*app_, "a failure for the test");
    ASSERT_TRUE(mapped("error"));
    GtkWindow* window = find_window("error");
    const Rect screen = screen_rect();

    const Rect opened = settle(window);
    EXPECT_EQ(opened.width, 560);
    EXPECT_EQ(opened.height, 380);
    // The window manager's title bar stands above the content.
    const Rect frame = frame_rect(window);
    EXPECT_GE(opened.y - frame.y, 10) << "no title bar of the window manager";
    EXPECT_EQ(gtk_window_get_titlebar(window), nullptr);
    // Centred with its frame, give or take the title bar's height.
    EXPECT_NEAR(frame.centre_x(), screen.centre_x(), 2);
    EXPECT_NEAR(frame.centre_y(), screen.centre_y(), opened.y - frame.y);
    EXPECT_TRUE(requests_its_position(window));

    for (const auto& [width, height] : {std::pair{900, 700}, std::pair{200, 150}}) {
        request_size(window, width, height);
        const Rect after = settle(window);
        EXPECT_EQ(after.width, 560) << "asked for " << width << "x" << height;
        EXPECT_EQ(after.height, 380) << "asked for " << width << "x" << height;
    }
}

}  // namespace
}  // namespace orvane
