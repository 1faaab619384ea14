// GTK windows as their options describe them, and the default window icon.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "fixture.hpp"
#include "gui_support.hpp"
#include "shell/shell.hpp"

namespace orvane::shell {
namespace {

using namespace test_support;

// Opens real GTK windows from WindowOptions and checks what the user would get: content size,
// header bar, minimum size, clicks at the top edge and full screen. One app serves the window
// tests, and each test's windows are destroyed after it. GTK sizes and maps widgets from the event
// loop, so the tests spin until a state is reached before they measure or click. The header bar
// search goes depth first through the children and only then to a window's title bar, which GTK
// does not list among them. The icon test stands apart and builds an app of its own.
GtkWidget* find_header_bar(GtkWidget* root) {
    if (GTK_IS_HEADER_BAR(root)) return root;
    GtkWidget* found = nullptr;
    if (GTK_IS_CONTAINER(root)) {
        GList* children = gtk_container_get_children(GTK_CONTAINER(root));
        for (GList* child = children; child != nullptr && found == nullptr; child = child->next) {
            found = find_header_bar(GTK_WIDGET(child->data));
        }
        // Frees the list alone; the widgets still belong to their container.
        g_list_free(children);
    }
    if (found == nullptr && GTK_IS_WINDOW(root) && gtk_window_get_titlebar(GTK_WINDOW(root)) != nullptr) {
        found = find_header_bar(gtk_window_get_titlebar(GTK_WINDOW(root)));
    }
    return found;
}

class WindowTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        auto built = Builder().build(fixture_config());
        ASSERT_TRUE(built.has_value()) << built.error();
        app_.emplace(std::move(*built));
    }
    static void TearDownTestSuite() { app_.reset(); }
    // The app outlives each test, so its windows have to be removed here for the next test to
    // start with none.
    void TearDown() override { destroy_all_windows(); }

    static std::optional<App> app_;
};

std::optional<App> WindowTest::app_;

// GTK reports a size of 1 for a widget not yet laid out, so a mapped widget wider than that has
// had its real allocation.
bool allocated(GtkWidget* widget) {
    return gtk_widget_get_mapped(widget) && gtk_widget_get_allocated_width(widget) > 1;
}

TEST_F(WindowTest, ContentHasTheInnerSizeAndKeepsTheMinimum) {
    struct Case {
        const char* label;
        TitleBarStyle style;
        bool hidden_title;
        bool resizable;
        std::optional<LogicalSize> min;
        const char* bar_title;  // the window's header bar shows it (nullptr: none); no bar for ""
    };
    // "overlay" hides the title and still expects "Title" in its bar, while "untitled", with the
    // Visible style, expects a bar that shows none. The other two expect no header bar at all.
    const Case cases[] = {
        {"standard", TitleBarStyle::Visible, false, true, std::nullopt, ""},
        {"overlay", TitleBarStyle::Overlay, true, true, LogicalSize{500, 350}, "Title"},
        {"untitled", TitleBarStyle::Visible, true, true, std::nullopt, nullptr},
        {"fixed", TitleBarStyle::Visible, false, false, std::nullopt, ""},
    };
    // Larger than the 500 x 350 minimum in both directions, so that shrinking the window later can
    // run into it.
    const LogicalSize inner{640, 420};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        WindowOptions options = window_options(c.label, AppPath{"index.html"});
        options.title = "Title";
        options.inner_size = inner;
        options.min_inner_size = c.min;
        options.resizable = c.resizable;
        options.title_bar_style = c.style;
        options.hidden_title = c.hidden_title;
        options.centered = true;
        ASSERT_TRUE(app_->create_window(options));
        GtkWindow* window = find_window(c.label);
        GtkWidget* view = GTK_WIDGET(find_web_view(window));
        ASSERT_TRUE(spin_until([&] { return allocated(view); }));
        // The inner size is that of the web view; a header bar comes on top of it and takes
        // nothing away.
        EXPECT_EQ(gtk_widget_get_allocated_width(view), inner.width);
        EXPECT_EQ(gtk_widget_get_allocated_height(view), inner.height);
        EXPECT_STREQ(gtk_window_get_title(window), "Title");
        EXPECT_EQ(gtk_window_get_resizable(window), c.resizable);

        // A header bar is the window's title bar, above the web view and
        // across its width: nothing of it lies over the content.
        GtkWidget* bar = find_header_bar(GTK_WIDGET(window));
        // The null test comes first because the second half dereferences the pointer. Both nullptr
        // and "Title" mean a bar, "" means none.
        const bool has_bar = c.bar_title == nullptr || *c.bar_title != '\0';
        EXPECT_EQ(bar != nullptr, has_bar);
        if (bar != nullptr) {
            // The search looks at the content before the title bar, so a bar placed inside the
            // content would be found first and fail here.
            EXPECT_EQ(gtk_window_get_titlebar(window), bar);
            ASSERT_TRUE(spin_until([&] { return allocated(bar); }));
            // Start values that cannot pass for the expected 0.
            int x = -1;
            int y = -1;
            // Maps the bar's bottom left corner into the view's coordinates. (0, 0) means the bar
            // ends exactly where the view begins; a bar covering the top 10 pixels of the page
            // would give y = 10.
            ASSERT_TRUE(gtk_widget_translate_coordinates(bar, view, 0, gtk_widget_get_allocated_height(bar), &x, &y));
            EXPECT_EQ(x, 0);
            EXPECT_EQ(y, 0);
            EXPECT_EQ(gtk_widget_get_allocated_width(bar), inner.width);
            EXPECT_GT(gtk_widget_get_allocated_height(bar), 0);
            // A custom title widget takes the place of the title text, so its presence counts as
            // no title shown. EXPECT_STREQ treats two null pointers as equal, which is how
            // "untitled" passes.
            const bool title_shown = gtk_header_bar_get_custom_title(GTK_HEADER_BAR(bar)) == nullptr;
            EXPECT_STREQ(title_shown ? gtk_header_bar_get_title(GTK_HEADER_BAR(bar)) : nullptr, c.bar_title);
            EXPECT_TRUE(gtk_header_bar_get_show_close_button(GTK_HEADER_BAR(bar)));
        }
        if (c.min) {
            // Asks for less than the minimum: 300 x 150 for "overlay". GTK has to stop at 500 x
            // 350.
            gtk_window_resize(window, c.min->width - 200, c.min->height - 200);
            // The resize takes effect later, from the event loop; without this wait the old 640
            // would be measured.
            ASSERT_TRUE(spin_until([&] { return gtk_widget_get_allocated_width(view) != inner.width; }));
            EXPECT_EQ(gtk_widget_get_allocated_width(view), c.min->width);
            EXPECT_EQ(gtk_widget_get_allocated_height(view), c.min->height);
        }
    }
}

// Two buttons along the very top of the page: one at its left corner, one
// at its right, where the window buttons are in a title bar; each click
// is written down in the page.
constexpr const char* TOP_BUTTONS =
    "window.clicks = [];"
    "for (const [name, side] of [['left', 'left'], ['right', 'right']]) {"
    "  const button = document.createElement('button');"
    "  button.textContent = name;"
    "  button.style.cssText = `position: fixed; top: 0; ${side}: 0; width: 120px; height: 40px; margin: 0`;"
    "  button.addEventListener('click', () => window.clicks.push(name));"
    "  document.body.append(button);"
    "}"
    "return 'ready';";

// Uses the overlay style with a hidden title, where a title bar laid over the page would swallow
// clicks meant for it. The page's list of clicks grows through the test, so each check covers the
// order and number of all clicks so far.
TEST_F(WindowTest, EveryClickAtTheTopOfThePageReachesItAndFullScreenShowsThePageAlone) {
    WindowOptions options = window_options("top", AppPath{"index.html"});
    options.title_bar_style = TitleBarStyle::Overlay;
    options.hidden_title = true;
    options.inner_size = {640, 420};
    ASSERT_TRUE(app_->create_window(options));
    GtkWindow* window = find_window("top");
    WebKitWebView* view = find_web_view(window);
    // The script appends to the document's body, so the page must have finished loading, or the
    // buttons could be lost with the document they were added to.
    ASSERT_TRUE(spin_until([&] { return allocated(GTK_WIDGET(view)) && !webkit_web_view_is_loading(view); }));
    ASSERT_EQ(evaluate(view, TOP_BUTTONS), "ready");
    gtk_window_present(window);

    // A few points into each button, as a user aims at a page's top bar.
    const int width = gtk_widget_get_allocated_width(GTK_WIDGET(view));
    // Inside the left button, which spans 0 to 120 across and 0 to 40 down.
    ASSERT_TRUE(click_in(GTK_WIDGET(view), 6, 4));
    // Clicks reach the page asynchronously; waiting here keeps the next one from overtaking it.
    ASSERT_TRUE(wait_for_result(view, "return window.clicks.join();", "left"));
    // At a width of 640 this is x = 630, inside the right button's 520 to 640.
    ASSERT_TRUE(click_in(GTK_WIDGET(view), width - 10, 8));
    ASSERT_TRUE(wait_for_result(view, "return window.clicks.join();", "left,right"));

    // In full screen the title bar goes and the page has the whole screen.
    gtk_window_fullscreen(window);
    GdkRectangle screen{};
    gdk_monitor_get_geometry(
        gdk_display_get_monitor_at_window(gdk_display_get_default(), gtk_widget_get_window(GTK_WIDGET(window))),
        &screen);
    // The window system grants full screen in its own time. If it never does, the size reached is
    // printed with the failure.
    ASSERT_TRUE(spin_until([&] {
        return gtk_widget_get_allocated_width(GTK_WIDGET(view)) == screen.width &&
               gtk_widget_get_allocated_height(GTK_WIDGET(view)) == screen.height;
    })) << gtk_widget_get_allocated_width(GTK_WIDGET(view))
        << "x" << gtk_widget_get_allocated_height(GTK_WIDGET(view));
    // The title bar still belongs to the window and is only unmapped, which lets it return below.
    EXPECT_FALSE(gtk_widget_get_mapped(gtk_window_get_titlebar(window)));
    // Two pixels from the screen's top edge, where a title bar left in place would take the click.
    ASSERT_TRUE(click_in(GTK_WIDGET(view), 6, 2));
    ASSERT_TRUE(wait_for_result(view, "return window.clicks.join();", "left,right,left"));
    gtk_window_unfullscreen(window);
    EXPECT_TRUE(spin_until([&] { return gtk_widget_get_mapped(gtk_window_get_titlebar(window)); }));
}

TEST(Builder, SetsTheDefaultWindowIconFromRgbaPixels) {
    std::vector<std::uint8_t> pixels(32 * 32 * 4);
    // The product wraps at 256: index 36 gives 252 and index 37 gives 3. Neighbouring bytes
    // differ, alpha included, so swapped channels or shifted data would show in the comparison.
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 7);
    Config config = fixture_config();
    config.default_window_icon = RgbaImage{32, 32, pixels};
    // The built app is a temporary, gone after this statement. The default icon list is GTK's,
    // shared by the whole process, and is read after that.
    ASSERT_TRUE(Builder().build(config).has_value());

    GList* icons = gtk_window_get_default_icon_list();
    ASSERT_EQ(g_list_length(icons), 1U);
    auto* icon = static_cast<GdkPixbuf*>(icons->data);
    EXPECT_EQ(gdk_pixbuf_get_width(icon), 32);
    EXPECT_EQ(gdk_pixbuf_get_height(icon), 32);
    EXPECT_TRUE(gdk_pixbuf_get_has_alpha(icon));
    // Rows must follow each other without padding, 128 bytes each, for the flat comparison below
    // to line up; hence the fatal check.
    ASSERT_EQ(gdk_pixbuf_get_rowstride(icon), 32 * 4);
    const guint8* stored = gdk_pixbuf_read_pixels(icon);
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), stored));
    // The caller owns the list but not the pixbufs in it.
    g_list_free(icons);
}

}  // namespace
}  // namespace orvane::shell
