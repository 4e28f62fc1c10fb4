#include "config.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

namespace duskfern {
namespace {

TEST(Config, DescribesTheOneWindow) {
    const auto config = build_config(embedded_files());
    ASSERT_TRUE(config.has_value()) << config.error();
    const window_description& w = config->window;
    EXPECT_EQ(w.label, "main");
    EXPECT_EQ(w.title, "inkwren");
    EXPECT_EQ(std::pair(w.width, w.height), std::pair(1100, 580));
    EXPECT_EQ(std::pair(w.min_width, w.min_height), std::pair(880, 520));
    EXPECT_TRUE(w.centered && w.resizable && w.decorated && w.accepts_file_drops);
}

TEST(Config, AsksOnlyAboutNotificationsAndDeniesEverythingElse) {
    const auto config = build_config(embedded_files());
    ASSERT_TRUE(config.has_value());
    EXPECT_EQ(config->answer_for("notifications"), permission_answer::ask_user_once);
    for (const char* other : {"camera", "microphone", "geolocation", "clipboard-read", "unknown"})
        EXPECT_EQ(config->answer_for(other), permission_answer::deny) << other;
}

TEST(ConfigThread, RunsTheJobOnAThreadWithAnEightMebibyteStack) {
    std::size_t stack = 0;
    const bool ran = run_on_thread_with_stack(config_thread_stack, [&] {
        pthread_attr_t attr;
        pthread_getattr_np(pthread_self(), &attr);
        pthread_attr_getstacksize(&attr, &stack);
        pthread_attr_destroy(&attr);
    });
    ASSERT_TRUE(ran);
    EXPECT_GE(stack, 8u * 1024 * 1024);
}

TEST(ConfigThread, ReportsAThreadThatCannotBeCreated) {
    bool called = false;
    // A stack larger than the address space cannot be had.
    EXPECT_FALSE(run_on_thread_with_stack(static_cast<std::size_t>(-1) / 2, [&] { called = true; }));
    EXPECT_FALSE(called);
}

}  // namespace
}  // namespace duskfern
