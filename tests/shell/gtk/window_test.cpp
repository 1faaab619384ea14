// GTK windows as their options describe them, and the default window icon.
#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <optional>
#include <vector>

#include "fixture.hpp"
#include "gui_support.hpp"
#include "shell/shell.hpp"

namespace orvane::shell {
namespace {

using namespace test_support;

GtkWidget* find_header_bar(GtkWidget* root) {
    if (GTK_IS_HEADER_BAR(root)) return root;
    GtkWidget* found = nullptr;
    if (GTK_IS_CONTAINER(root)) {
        GList* children = gtk_container_get_children(GTK_CONTAINER(root));
        for (GList* child = children; child != nullptr && found == nullptr; child = child->next) {
            found = find_header_bar(GTK_WIDGET(child->data));
        }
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
    void TearDown() override { destroy_all_windows(); }

    static std::optional<App> app_;
};

std::optional<App> WindowTest::app_;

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
        bool bar_over_content;  // a header bar lies over the top of the web view
    };
    const Case cases[] = {
        {"standard", TitleBarStyle::Visible, false, true, std::nullopt, false},
        {"overlay", TitleBarStyle::Overlay, true, true, LogicalSize{500, 350}, true},
        {"fixed", TitleBarStyle::Visible, false, false, std::nullopt, false},
    };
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
        EXPECT_EQ(gtk_widget_get_allocated_width(view), inner.width);
        EXPECT_EQ(gtk_widget_get_allocated_height(view), inner.height);
        EXPECT_STREQ(gtk_window_get_title(window), "Title");
        EXPECT_EQ(gtk_window_get_resizable(window), c.resizable);

        GtkWidget* bar = find_header_bar(GTK_WIDGET(window));
        EXPECT_EQ(bar != nullptr, c.bar_over_content);
        if (bar != nullptr) {
            int x = -1;
            int y = -1;
            ASSERT_TRUE(gtk_widget_translate_coordinates(bar, view, 0, 0, &x, &y));
            EXPECT_EQ(x, 0);
            EXPECT_EQ(y, 0);
            EXPECT_EQ(gtk_widget_get_allocated_width(bar), inner.width);
            EXPECT_GT(gtk_widget_get_allocated_height(bar), 0);
            EXPECT_EQ(gtk_header_bar_get_title(GTK_HEADER_BAR(bar)), nullptr);
        }
        if (c.min) {
            gtk_window_resize(window, c.min->width - 200, c.min->height - 200);
            ASSERT_TRUE(spin_until([&] { return gtk_widget_get_allocated_width(view) != inner.width; }));
            EXPECT_EQ(gtk_widget_get_allocated_width(view), c.min->width);
            EXPECT_EQ(gtk_widget_get_allocated_height(view), c.min->height);
        }
    }
}

TEST(Builder, SetsTheDefaultWindowIconFromRgbaPixels) {
    std::vector<std::uint8_t> pixels(32 * 32 * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 7);
    Config config = fixture_config();
    config.default_window_icon = RgbaImage{32, 32, pixels};
    ASSERT_TRUE(Builder().build(config).has_value());

    GList* icons = gtk_window_get_default_icon_list();
    ASSERT_EQ(g_list_length(icons), 1U);
    auto* icon = static_cast<GdkPixbuf*>(icons->data);
    EXPECT_EQ(gdk_pixbuf_get_width(icon), 32);
    EXPECT_EQ(gdk_pixbuf_get_height(icon), 32);
    EXPECT_TRUE(gdk_pixbuf_get_has_alpha(icon));
    ASSERT_EQ(gdk_pixbuf_get_rowstride(icon), 32 * 4);
    const guint8* stored = gdk_pixbuf_read_pixels(icon);
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), stored));
    g_list_free(icons);
}

}  // namespace
}  // namespace orvane::shell
