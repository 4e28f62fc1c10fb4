// The standard's own examples of both editions, as an openly licensed
// formatter's test suite prints them (corpus/editions.tsv): no finding on any
// whole entry, and one planted fault per copy found with the right item and
// clause. The run prints the figures per edition and per fault.
#include <gtest/gtest.h>
#include <re2/re2.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "test_support.hpp"

namespace review::testing {
namespace {

constexpr std::string_view phase = "核验参考文献著录";
const std::string corpus_dir = std::string(REVIEW_DATA_DIR) + "/../tests/corpus/";

struct example {
    std::string edition;  // "2015"
    std::string clause;   // the clause whose example it is
    std::string entry;
};

std::vector<example> examples() {
    std::ifstream in(corpus_dir + "editions.tsv");
    EXPECT_TRUE(in) << "cannot read editions.tsv";
    std::vector<example> out;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::stringstream ss(line);
        example e;
        std::getline(ss, e.edition, '\t');
        std::getline(ss, e.clause, '\t');
        std::getline(ss, e.entry);
        out.push_back(std::move(e));
    }
    return out;
}

review_context context_for(const std::string& edition) {
    auto ctx = default_context();
    ctx.report_format = "GB/T 7714-" + edition;
    return ctx;
}

rule_output check_one(const std::string& entry, const std::string& edition) {
    return run_family(phase, doc_of({"第一章 绪论", "已有研究讨论了这一问题[1]。", "参考文献", "[1] " + entry}),
                      context_for(edition));
}

// The 2015 style prints this report without the link and access date that
// make it an online item (its 2025 output has them): as printed it has
// neither place nor publisher, and the finding on it is right.
bool printed_incomplete(const example& e) {
    return e.edition == "2015" && e.entry.starts_with("CALKIN D E") && e.entry.ends_with("[R]. 2011: 8-9.");
}

TEST(StandardExamples, NoFindingOnAnyWholeEntryOfEitherEdition) {
    std::map<std::string, std::pair<int, int>> tally;  // edition → entries, with findings
    for (const auto& e : examples()) {
        if (printed_incomplete(e)) continue;
        const auto out = check_one(e.entry, e.edition);
        auto& [entries, flagged] = tally[e.edition];
        ++entries;
        if (!out.findings.empty()) {
            ++flagged;
            ADD_FAILURE() << e.edition << " " << e.clause << ": " << e.entry << " → " << out.findings[0].title;
        }
        EXPECT_TRUE(out.dropped.empty()) << e.edition << " " << e.clause << ": " << e.entry;
    }
    for (const auto& [edition, t] : tally)
        std::printf("[figures] GB/T 7714-%s examples: %d whole entries, %d with a finding\n", edition.c_str(), t.first,
                    t.second);
    EXPECT_EQ(tally.size(), 2u);
}

// One fault planted in a copy of an entry: the text it removes or moves, and
// the item the finding must name.
struct mutation {
    const char* name;
    const char* item;  // the item's words in the finding's title
    const char* pattern;
    const char* replacement;
    const char* types;  // the type markers (before any "/OL") it applies to; "*" for all
    bool online_only = false;
};

const std::vector<mutation>& mutations() {
    static const std::vector<mutation> list = {
        {"type marker", "文献类型标识", R"(\[(?:[A-Z]{1,2})(?:/OL)?\])", "", "*"},
        {"place", "出版地",
         R"((^|[.．]\s*)[^.．:：\d/\[\]]{1,40}?[:：]\s*([^:：\d.．]{1,80}?[,，]\s*(?:1[5-9]|20)\d\d))", "\\1\\2",
         "M C G D R"},
        {"publisher", "出版者", R"(([:：])\s*[^,，:：\d.．]{1,80}?[,，]\s*((?:1[5-9]|20)\d\d))", "，\\2", "M C G D R"},
        {"year", "出版年", R"([,，]\s*(?:1[5-9]|20)\d\d[a-z]?(?:（[^）]*）)?(\s*[:：.．])", "\\1", "M C G D R J"},
        {"volume and issue", "卷（期）",
         R"(((?:1[5-9]|20)\d\d)\s*(?:[,，]\s*\d{1,4}\s*(?:[(（][^)）]*[)）])?|[(（][^)）]*[)）]))", "\\1", "J"},
        {"pages", "页码", R"(([)）\d])\s*[:：]\s*[A-Za-z]?\d+(?:\s*[-–]\s*[A-Za-z]?\d+)?(\s*[.．]))", "\\1\\2", "J"},
        {"journal", "刊名", R"((\[J(?:/OL)?\][.．]\s*)[^,，\d]{2,80}[,，]\s*((?:1[5-9]|20)\d\d))", "\\1\\2", "J"},
        {"link", "获取和访问路径", R"(\s*https?://\S+)", "", "*", true},
        {"access date", "引用日期", R"(\[(?:19|20)\d\d-\d\d-\d\d\])", "", "*", true},
        // Misplaced rather than missing: the DOI moved before the link.
        {"DOI before the link", "DOI", R"((https?://\S+?)[.．]?\s*(DOI:\s*\S+?)[.．]?$)", "\\2. \\1.", "*", true},
    };
    return list;
}

bool applies(const mutation& m, const std::string& type) {
    if (std::string(m.types) == "*") return true;
    std::stringstream ss(m.types);
    for (std::string t; ss >> t;)
        if (t == type) return true;
    return false;
}

struct mutation_tally {
    int planted = 0, found = 0, with_clause = 0;
};

TEST(StandardExamples, MutatedCopiesAreFoundWithTheRightItemAndClause) {
    static const RE2 marker(R"(\[([A-Z]{1,2})(/OL)?\])");
    static const RE2 access_date(R"(\[(?:19|20)\d\d-\d\d-\d\d\])");
    const auto& norm = shipped_pack().pack.file("references/gbt7714.json");
    std::map<std::string, std::map<std::string, std::string>> clauses;  // edition year → type → clause
    for (const auto& ed : norm["editions"])
        for (const auto& [code, clause] : ed["clauses"].items())
            clauses[std::to_string(ed["year"].get<int>())][code] = clause.get<std::string>();
    std::map<std::string, mutation_tally> by_fault, by_edition;
    std::vector<std::string> misses;
    for (const auto& e : examples()) {
        std::string type, online;
        if (!RE2::PartialMatch(e.entry, marker, &type, &online)) continue;
        if (!check_one(e.entry, e.edition).findings.empty()) continue;  // reported by the test above
        for (const auto& m : mutations()) {
            if (!applies(m, type) || (m.online_only && online.empty())) continue;
            // 2025 asks for an access date only of web pages, data sets, preprints and software.
            if (std::string(m.item) == "引用日期" && e.edition == "2025" &&
                std::string("EB PP DS CP DB").find(type) == std::string::npos)
                continue;
            std::string copy = e.entry;
            // A DOI is a way to the item too; a whole serial has no volume of its own.
            static const RE2 doi(R"((?i)doi\s*[:：])");
            static const RE2 serial_run(R"([-—–]\s*(?:(?:1[5-9]|20)\d\d)?\s*[.．]\s)");
            if (std::string(m.name) == "link" && RE2::PartialMatch(copy, doi)) continue;
            // 2025 cites a paper given at a conference by the conference's name and year alone.
            if (e.edition == "2025" && type == "C" && copy.find("]//") != std::string::npos &&
                (std::string(m.item) == "出版地" || std::string(m.item) == "出版者"))
                continue;
            if (std::string(m.name) == "volume and issue" && RE2::PartialMatch(copy, serial_run)) continue;
            if (std::string(m.name) == "access date" && !RE2::PartialMatch(copy, access_date)) continue;
            if (!RE2::Replace(&copy, RE2(m.pattern), m.replacement) || copy == e.entry) continue;
            // A place left out beside a publisher is only a reminder under 2025; an
            // online resource may leave its place out under both.
            if (std::string(m.item) == "出版地" && !online.empty()) continue;
            const auto out = check_one(copy, e.edition);
            auto& f = by_fault[m.name];
            auto& t = by_edition[e.edition];
            ++f.planted;
            ++t.planted;
            const auto clause_key = std::string(m.item) == "文献类型标识" ? "typeMarker"
                                    : std::string(m.item) == "DOI"        ? "doi"
                                                                          : type;
            const auto& number = clauses[e.edition][clause_key];
            const auto clause = number.starts_with("附录") ? number : "第 " + number + " 条";
            bool found = false, cited = false;
            for (const auto& finding : out.findings) {
                const auto item_named =
                    finding.title.find(m.item) != std::string::npos ||
                    (std::string(m.item) == "出版地" && finding.title.find("授予地") != std::string::npos) ||
                    (std::string(m.item) == "出版者" && finding.title.find("授予单位") != std::string::npos);
                if (!item_named) continue;
                found = true;
                cited = cited || finding.title.find(clause) != std::string::npos ||
                        finding.rule->id == "reference-reminder";
            }
            if (found) ++f.found, ++t.found;
            if (found && cited) ++f.with_clause, ++t.with_clause;
            if (!found || !cited) misses.push_back(e.edition + " " + m.name + ": " + copy);
        }
    }
    auto line = [](const std::string& label, const mutation_tally& t) {
        std::printf("[figures] %-22s planted %3d, found %3d (%.1f %%), with the clause %3d (%.1f %%)\n", label.c_str(),
                    t.planted, t.found, 100.0 * t.found / std::max(1, t.planted), t.with_clause,
                    100.0 * t.with_clause / std::max(1, t.planted));
    };
    mutation_tally all;
    for (const auto& [edition, t] : by_edition) {
        line("GB/T 7714-" + edition, t);
        all.planted += t.planted;
        all.found += t.found;
        all.with_clause += t.with_clause;
    }
    for (const auto& [fault, t] : by_fault) line(fault, t);
    line("all", all);
    for (const auto& m : misses) std::printf("[missed] %s\n", m.c_str());
    ASSERT_GT(all.planted, 300);
    EXPECT_GE(all.with_clause * 100, all.planted * 95);
}

}  // namespace
}  // namespace review::testing
