// The builder and window creation, on whichever backend the suite is built
// with.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "driver.hpp"
#include "fixture.hpp"
#include "shell/shell.hpp"

namespace orvane::shell {
namespace {

using namespace test_support;

// The switch has no default, so compilers can warn when an enumerator is added without a name
// here. The final return covers a value outside the enumerators.
const char* state_name(WindowState state) {
    switch (state) {
        case WindowState::None:
            return "none";
        case WindowState::Hidden:
            return "hidden";
        case WindowState::Shown:
            return "shown";
    }
    return "unknown";
}

TEST(Windows, AreShownOnlyWhenVisibleAndLabelsAreUniqueAmongLiveWindows) {
    Log log;
    WindowOptions hidden = window_options("twin");
    hidden.visible = false;
    // The options are copied into the list, so the first "twin" starts hidden although the
    // callback changes the captured variable later. The second "twin" is refused while the first
    // lives, hidden or not, and the run goes on to "ready" regardless.
    run_app(log, {hidden, window_options("twin"), window_options("main")}, [&hidden](App& app, Log& steps) {
        if (!wait_until_on_screen("main")) return fail_step(steps, "main never on screen");
        steps.push_back(std::string("twin ") + state_name(window_state("twin")));
        close_window("twin");
        steps.push_back(std::string("twin ") + state_name(window_state("twin")));
        // The label is free again once its window has gone.
        hidden.visible = true;
        if (auto created = app.create_window(hidden); !created) steps.push_back(created.error());
        steps.push_back(std::string("twin ") + state_name(window_state("twin")));
        // Closing the remaining windows brings on the two exit steps that end the expected log.
        close_all_windows();
    });
    EXPECT_EQ(log, (Log{"setup", "a window with the label \"twin\" already exists", "ready", "twin hidden", "twin none",
                        "twin shown", "exit requested", "exit"}));
}

struct Slot {
    int value;
};

// Objects are kept by type: the second Slot is refused and the value stays 1, while an int is a
// different type and is accepted beside it.
TEST(Builder, KeepsTheFirstManagedObjectOfEachType) {
    Builder builder;
    EXPECT_TRUE(builder.manage(std::make_shared<Slot>(Slot{1})));
    EXPECT_FALSE(builder.manage(std::make_shared<Slot>(Slot{2})));
    EXPECT_TRUE(builder.manage(std::make_shared<int>(3)));
    auto app = std::move(builder).build(fixture_config());
    ASSERT_TRUE(app.has_value()) << app.error();
    EXPECT_EQ(app->state<Slot>().value, 1);
    EXPECT_EQ(app->state<int>(), 3);
}

TEST(Builder, RefusesAWindowIconThatIsNotWidthTimesHeightPixels) {
    // One byte short leaves the last pixel incomplete. One pixel short and one pixel over are
    // still multiples of four, so a check for whole pixels alone would let them through.
    for (const std::size_t size :
         {std::size_t{ICON_SIZE * ICON_SIZE * 4 - 1}, std::size_t{ICON_SIZE * ICON_SIZE * 4 - 4},
          std::size_t{ICON_SIZE * ICON_SIZE * 4 + 4}}) {
        const std::vector<std::uint8_t> pixels(size);
        Config config = fixture_config();
        config.default_window_icon = RgbaImage{ICON_SIZE, ICON_SIZE, pixels};
        auto app = Builder().build(config);
        // Stops the test if the build succeeded, because error() may be read only from a failed
        // result.
        ASSERT_FALSE(app) << size << " bytes";
        EXPECT_EQ(app.error(), "the default window icon is not width x height RGBA pixels") << size << " bytes";
    }
}

}  // namespace
}  // namespace orvane::shell
