// The run's wiring of the window. The window probe hands links to a counter of
// its own, so only this test sees that the app itself hands them to the browser.

#include "app_session.hpp"

#include <gtest/gtest.h>

#include <string>

#include "config.hpp"

namespace duskfern {
namespace {

using launcher = bool (*)(const std::string&);

TEST(AppSession, HandsTheWindowsLinksToTheSystemsBrowser) {
    app_session session(app_metadata{}, {}, {.single_instance = false, .review_service = false});
    run_hooks hooks;
    session.attach(hooks);
    ASSERT_TRUE(hooks.open_in_browser) << "links the user follows would open nowhere";
    const launcher* target = hooks.open_in_browser.target<launcher>();
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(*target, &open_in_system_browser);
}

}  // namespace
}  // namespace duskfern
