#include "page_inbox.hpp"

#include <gtest/gtest.h>

namespace duskfern {
namespace {

TEST(PageInbox, HoldsMessagesUntilThePageAsksThenDeliversThemAsEvents) {
    page_inbox inbox;
    const std::string opened = open_message({"论文 \"终稿\".docx", 42, "/_host/drop/ab"});
    EXPECT_EQ(opened, R"({"kind":"open","file":{"name":"论文 \"终稿\".docx","size":42,"url":"/_host/drop/ab"}})");
    EXPECT_EQ(inbox.post(opened), std::nullopt) << "the page may not listen yet";
    EXPECT_EQ(inbox.post(review_service_unavailable_message("端口 8788 已被另一个程序占用", false)), std::nullopt);
    EXPECT_EQ(
        inbox.take_held(),
        "[" + opened + R"(,{"kind":"review-service","state":"unavailable","reason":"端口 8788 已被另一个程序占用","stopped":false}])");
    EXPECT_EQ(inbox.take_held(), "[]") << "each held message is handed over once";

    const auto script = inbox.post(open_failed_message("</script>.docx"));
    ASSERT_TRUE(script);
    EXPECT_EQ(
        *script,
        R"(window.dispatchEvent(new CustomEvent('inkwren:host',{detail:{"kind":"open-failed","name":"\u003c/script>.docx"}}));)");

    // A reloaded page has lost its listeners: hold again until it asks.
    inbox.page_reloading();
    EXPECT_EQ(inbox.post(open_failed_message("a.docx")), std::nullopt);
    EXPECT_EQ(inbox.take_held(), R"([{"kind":"open-failed","name":"a.docx"}])");
}

}  // namespace
}  // namespace duskfern
