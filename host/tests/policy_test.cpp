#include "policy.hpp"

#include <gtest/gtest.h>

#include <set>

namespace duskfern {
namespace {

TEST(Navigation, StaysOnTheAppOriginAndObjectUrlsOnlyDownload) {
    using v = navigation_verdict;
    struct row {
        const char* uri;
        v verdict;
    };
    for (const row r : {
             row{"app://main/index.html", v::load},
             row{"app://main/", v::load},
             row{"app://main", v::load},
             row{"APP://MAIN/library", v::load},
             // An object URL the page made, loaded as a document, would replace the interface.
             row{"blob:app://main/5b1c", v::download},
             row{"BLOB:app://main/5b1c", v::download},
             row{"blob:app://mainx/5b1c", v::refuse},
             row{"app://mainx/index.html", v::refuse},
             row{"app://other/index.html", v::refuse},
             row{"https://example.org/", v::refuse},
             row{"file:///etc/passwd", v::refuse},
             row{"javascript:alert(1)", v::refuse},
             row{"data:text/html,hi", v::refuse},
             row{"blob:https://example.org/x", v::refuse},
             row{"about:blank", v::refuse},
         }) {
        EXPECT_EQ(decide_navigation(r.uri), r.verdict) << r.uri;
    }
}

TEST(ExternalOpen, OneWindowPerUserActionAndAFewPerSecond) {
    using namespace std::chrono_literals;
    const external_open_gate::time_point t0{};
    external_open_gate gate;
    EXPECT_FALSE(gate.try_open(t0)) << "a page may not open windows on its own";

    // A burst from one click opens one window.
    gate.user_acted(t0);
    EXPECT_TRUE(gate.try_open(t0 + 5ms));
    for (int k = 0; k < 19; ++k) EXPECT_FALSE(gate.try_open(t0 + 6ms)) << k;

    // An action left unused expires: a late timer cannot borrow it.
    gate.user_acted(t0 + 100ms);
    EXPECT_FALSE(gate.try_open(t0 + 1101ms + 1ms));

    // However fast the user clicks, no more than a few per second.
    external_open_gate fast;
    int opened = 0;
    for (auto t = t0; t < t0 + 1s; t += 50ms) {
        fast.user_acted(t);
        opened += fast.try_open(t);
    }
    EXPECT_EQ(opened, external_open_gate::max_per_second);
    fast.user_acted(t0 + 2s);
    EXPECT_TRUE(fast.try_open(t0 + 2s)) << "the limit is per second, not for the whole run";
}

TEST(Bridge, AnswersOnlyTheAppsOwnPage) {
    struct row {
        const char* origin;
        const char* referrer;
        bool allowed;
    };
    for (const row r : {
             row{"app://main", "", true},
             row{"app://main", "app://main/index.html", true},
             row{"", "app://main/index.html", true},  // a same-origin GET carries no Origin
             row{"https://evil.example", "app://main/index.html", false},
             row{"null", "", false},  // sandboxed frames, data: and file: pages
             row{"app://mainx", "", false},
             row{"app://main.evil", "", false},
             row{"", "https://evil.example/", false},
             row{"", "app://mainx/index.html", false},
             row{"", "", false},
         }) {
        EXPECT_EQ(bridge_caller_allowed(r.origin, r.referrer), r.allowed) << r.origin << " | " << r.referrer;
    }
}

TEST(ExternalOpen, OnlyWebAddressesLeaveForTheBrowser) {
    for (const char* uri : {"http://127.0.0.1:8787/c.exe", "https://example.org/", "HTTPS://Example.org"})
        EXPECT_TRUE(external_open_allowed(uri)) << uri;
    for (const char* uri : {"javascript:alert(1)", "data:text/html,x", "file:///tmp/x", "app://main/", "ftp://h/",
                            " http://x", "", "httpx://x"})
        EXPECT_FALSE(external_open_allowed(uri)) << uri;
}

TEST(AppPath, DropsQueryAndFragment) {
    EXPECT_EQ(app_path("app://main/assets/x.js?v=1#a"), "/assets/x.js");
    EXPECT_EQ(app_path("app://main"), "/");
    EXPECT_FALSE(app_path("https://main/").has_value());
}

TEST(DownloadName, KeepsOneSafeFileName) {
    struct row {
        const char* suggested;
        const char* expected;
    };
    for (const row r : {
             row{"inkwren_结论卡_数字时代的平台治理研究.png", "inkwren_结论卡_数字时代的平台治理研究.png"},
             row{"../../.bashrc", "bashrc"},
             row{"a/b\\c.png", "abc.png"},
             row{"line\nbreak\t.png", "linebreak.png"},
             row{"..", "download"},
             row{"", "download"},
             row{"\x01\x02", "download"},
         }) {
        EXPECT_EQ(sanitize_download_name(r.suggested), r.expected) << r.suggested;
    }
}

TEST(DownloadName, NeverOverwritesAnExistingFile) {
    const std::set<std::filesystem::path> existing{"/d/card.png", "/d/card (1).png", "/d/noext"};
    auto exists = [&](const std::filesystem::path& p) { return existing.contains(p); };
    EXPECT_EQ(unique_download_path("/d", "card.png", exists), "/d/card (2).png");
    EXPECT_EQ(unique_download_path("/d", "new.png", exists), "/d/new.png");
    EXPECT_EQ(unique_download_path("/d", "noext", exists), "/d/noext (1)");
}

TEST(Bridge, RoutesOnlyWhatTheHostExposes) {
    using k = bridge_request::kind;
    struct row {
        const char* method;
        const char* path;
        k expected;
    };
    for (const row r : {
             row{"GET", "/_host/drop/abc", k::drop},
             row{"POST", "/_host/drop/abc", k::method_not_allowed},
             row{"GET", "/_host/drop/", k::not_found},
             row{"GET", "/_host/drop/a/../../etc/passwd", k::not_found},
             row{"GET", "/_host/secret/asset-token", k::secret_get},
             row{"PUT", "/_host/secret/asset-token", k::secret_put},
             row{"DELETE", "/_host/secret/asset-token", k::secret_delete},
             row{"POST", "/_host/secret/asset-token", k::method_not_allowed},
             row{"GET", "/_host/secret/other", k::not_found},
             row{"GET", "/_host/inbox", k::inbox},
             row{"POST", "/_host/inbox", k::method_not_allowed},
             row{"GET", "/_host/inbox/x", k::not_found},
             row{"GET", "/_host/file/etc/passwd", k::not_found},
             row{"POST", "/_host/report/pdf", k::report_pdf},
             row{"GET", "/_host/report/pdf", k::method_not_allowed},
             row{"POST", "/_host/report/open", k::open_file},
             row{"GET", "/_host/report/open", k::method_not_allowed},
             row{"POST", "/_host/report/pdf/../open", k::not_found},
         }) {
        EXPECT_EQ(route_bridge(r.method, r.path).what, r.expected) << r.method << ' ' << r.path;
    }
    EXPECT_TRUE(is_bridge_path("/_host/x"));
    EXPECT_FALSE(is_bridge_path("/_hostx"));
}

TEST(DropRegistry, ServesEachDroppedFileOnceUnderAnUnguessableToken) {
    drop_registry drops;
    const auto now = drop_registry::clock::time_point{};
    const std::string a = drops.add("/home/u/a.docx", now);
    const std::string b = drops.add("/home/u/b.docx", now);
    ASSERT_TRUE(a.starts_with("/_host/drop/"));
    EXPECT_NE(a, b);
    const std::string token_a = a.substr(a.rfind('/') + 1);
    EXPECT_EQ(token_a.size(), 32u);
    EXPECT_EQ(drops.take(token_a, now), std::filesystem::path("/home/u/a.docx"));
    EXPECT_FALSE(drops.take(token_a, now).has_value());
    EXPECT_FALSE(drops.take("guess", now).has_value());
    EXPECT_TRUE(drops.take(b.substr(b.rfind('/') + 1), now).has_value());
}

TEST(DropRegistry, ForgetsAnAddressThePageNeverReadOnceItsLifetimeIsOver) {
    drop_registry drops;
    const auto start = drop_registry::clock::time_point{};
    const auto token = [](const std::string& url) { return url.substr(url.rfind('/') + 1); };
    const std::string early = drops.add("/home/u/early.docx", start);
    const std::string late = drops.add("/home/u/late.docx", start + drop_registry::lifetime / 2);
    const auto expiry = start + drop_registry::lifetime;
    EXPECT_FALSE(drops.take(token(early), expiry).has_value());
    EXPECT_EQ(drops.take(token(late), expiry), std::filesystem::path("/home/u/late.docx"));
}

TEST(DropEvent, EscapesNamesSoTheScriptCannotBeBrokenOutOf) {
    const std::string script =
        drop_event_script(12.5, 40, {{"a\"b\\c</script>\n\xe2\x80\xa8.docx", 7, "/_host/drop/t"}});
    EXPECT_NE(script.find(R"("name":"a\"b\\c\u003c/script>\n\u2028.docx")"), std::string::npos) << script;
    EXPECT_NE(script.find(R"("x":12.5,"y":40.0)"), std::string::npos) << script;
    EXPECT_NE(script.find(R"("size":7,"url":"/_host/drop/t")"), std::string::npos) << script;
    EXPECT_TRUE(script.starts_with("window.dispatchEvent(new CustomEvent('inkwren:hostdrop'"));
}

TEST(ReportPdf, NamesOnlyAPdfFileInTheDownloadFolder) {
    struct row {
        std::string_view body;
        std::string expected;  // empty: refused
    };
    for (const row& r : {
             row{"inkwren_检测报告_标题.pdf", "inkwren_检测报告_标题.pdf"},
             row{"../../.bashrc.pdf", "bashrc.pdf"},
             row{"a/b\\c.PDF", "abc.PDF"},
             row{"report.pdf.sh", ""},
             row{".pdf", ""},
             row{"", ""},
         }) {
        const auto name = report_pdf_name(r.body);
        if (r.expected.empty())
            EXPECT_FALSE(name) << r.body;
        else
            EXPECT_EQ(name.value_or("(refused)"), r.expected) << r.body;
    }
    EXPECT_FALSE(report_pdf_name(std::string(500, 'a') + ".pdf"));
}

TEST(ReportPdf, CountsPageObjectsNotThePageTree) {
    EXPECT_EQ(count_pdf_pages("1 0 obj << /Type /Pages /Kids [2 0 R 3 0 R] >> 2 0 obj << /Type /Page >> "
                              "3 0 obj <</Type/Page/Parent 1 0 R>>"),
              2);
    EXPECT_EQ(count_pdf_pages("not a pdf"), 0);
}

TEST(ReportPdf, AnswersWithWhatWasMadeAndOpensOnlyThat) {
    const made_file file{"/home/u/下载/r (1).pdf", 3, 52000};
    EXPECT_EQ(
        made_file_json(file),
        R"({"name":"r (1).pdf","folder":"/home/u/下载","path":"/home/u/下载/r (1).pdf","pages":3,"bytes":52000})");
    made_files made;
    made.add(file.path);
    EXPECT_TRUE(made.contains("/home/u/下载/r (1).pdf"));
    EXPECT_FALSE(made.contains("/home/u/.bashrc"));
}

}  // namespace
}  // namespace duskfern
