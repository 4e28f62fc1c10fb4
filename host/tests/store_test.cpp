/*
 * Checks the embedded interface store: each staged build output is found under the path recorded
 * beside it, with the same bytes and content type; the entry document references the script and
 * style sheet; unknown paths resolve to the entry document; and store::build refuses hand-made
 * tables. The first three tests share one store built from embedded_files().
 */
#include "store.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace duskfern {
namespace {

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Each staged file "<name>" has a "<name>.path" beside it holding the path it is served under, so
// the tests look files up without knowing that path in advance.
std::string staged(const std::string& name) { return read_file(std::string(UI_STAGE_DIR) + "/" + name); }

const store& embedded_store() {
    // Built on first use and kept for every test; the dereference relies on the embedded table
    // building.
    static const store s = *store::build(embedded_files());
    return s;
}

TEST(EmbeddedStore, ServesEachBuiltFileByteForByteWithItsContentType) {
    struct row {
        const char* staged_name;
        const char* content_type;
    };
    for (const row r :
         {row{"entry.html", "text/html"}, row{"script.js", "text/javascript"}, row{"style.css", "text/css"}}) {
        const std::string path = staged(std::string(r.staged_name) + ".path");
        const served_file* file = embedded_store().find(path);
        ASSERT_NE(file, nullptr) << path;
        EXPECT_EQ(file->content_type, r.content_type) << path;
        EXPECT_EQ(file->bytes, staged(r.staged_name)) << path;
    }
}

TEST(EmbeddedStore, EntryDocumentReferencesTheEmbeddedScriptAndStyleSheet) {
    const std::string& html = embedded_store().resolve("/").bytes;
    EXPECT_NE(html.find("src=\"" + staged("script.js.path") + "\""), std::string::npos);
    EXPECT_NE(html.find("href=\"" + staged("style.css.path") + "\""), std::string::npos);
    EXPECT_NE(html.find("<div id=\"root\"></div>"), std::string::npos);
}

TEST(EmbeddedStore, FallsBackToTheEntryDocument) {
    const served_file& entry = *embedded_store().find("/index.html");
    for (const char* path :
         {"", "/", "/index.html", "/missing.js", "/assets/", "/assets/index-0000.css", "/library/p1", "index.html"}) {
        const served_file& got = embedded_store().resolve(path);
        // resolve hands back a reference into the store, so equal addresses show that each path,
        // including the empty one and one without a leading slash, gets the very entry document.
        EXPECT_EQ(&got, &entry) << '"' << path << '"';
        EXPECT_EQ(got.content_type, "text/html");
    }
}

// A table built from hand-made entries, to check the build's own refusals.
struct fixture_file {
    std::string bytes;
    embedded_file file;
};

TEST(StoreBuild, RefusesCorruptEntriesRepeatsAndAMissingEntryDocument) {
    // Every entry uses this one-byte stream; only the declared size differs, so the entry
    // declaring 10 bytes disagrees with the 0 bytes it decodes to.
    static const unsigned char empty_brotli[] = {0x06};  // a valid stream of zero bytes
    const embedded_file entry{"/index.html", "text/html", {empty_brotli, 1}, 0};
    const embedded_file corrupt{"/a.js", "text/javascript", {empty_brotli, 1}, 10};  // declares 10 bytes
    const embedded_file style{"/a.css", "text/css", {empty_brotli, 1}, 0};

    const embedded_file* ok[] = {&entry, &style};
    EXPECT_TRUE(store::build(ok).has_value());

    const embedded_file* wrong_size[] = {&entry, &corrupt};
    EXPECT_FALSE(store::build(wrong_size).has_value());

    // The same entry twice repeats its path.
    const embedded_file* repeated[] = {&entry, &entry};
    EXPECT_FALSE(store::build(repeated).has_value());

    const embedded_file* no_entry[] = {&style};
    EXPECT_FALSE(store::build(no_entry).has_value());
}

}  // namespace
}  // namespace duskfern
