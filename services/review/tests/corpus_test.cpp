// The rules on real published text. Every finding the service makes on the
// corpus (journal abstracts of ten disciplines, GB/T 7714 entries) must be
// judged in corpus/judged.tsv; each rule must stay at 90 % precision there and
// find 90 % of the faults planted in corpus/seeded.tsv. The run prints the
// figures: per-rule findings, precision and recall, the share of sentences
// flagged long, and the scores of a clean and a seeded paper.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "test_support.hpp"

namespace review::testing {
namespace {

const std::string corpus_dir = std::string(REVIEW_DATA_DIR) + "/../tests/corpus/";

std::vector<std::vector<std::string>> read_tsv(const std::string& name) {
    std::ifstream in(corpus_dir + name);
    EXPECT_TRUE(in) << "cannot read " << name;
    std::vector<std::vector<std::string>> rows;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> cols;
        std::stringstream ss(line);
        for (std::string col; std::getline(ss, col, '\t');) cols.push_back(col);
        rows.push_back(std::move(cols));
    }
    return rows;
}

std::vector<std::string> read_lines(const std::string& name) {
    std::ifstream in(corpus_dir + name);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

review_context context_for(const std::string& discipline) {
    auto ctx = default_context();
    ctx.discipline = discipline;
    return ctx;
}

std::vector<finding> review_all(const document& doc, const review_context& ctx) {
    std::vector<finding> all;
    for (const auto& family : shipped_pack().families) {
        auto out = family->check(doc, ctx);
        for (auto& f : out.findings) all.push_back(std::move(f));
    }
    return all;
}

/// A reference list as a paper carries it: a sentence citing every entry, the heading, the numbered entries.
document reference_doc(const std::vector<std::string>& entries) {
    std::vector<std::string> texts;
    std::string cites = "本文参考了以下文献";
    for (std::size_t k = 1; k <= entries.size(); k += 50)
        cites += "[" + std::to_string(k) + "-" + std::to_string(std::min(k + 49, entries.size())) + "]";
    texts.push_back(cites + "。");
    texts.push_back("参考文献");
    for (std::size_t k = 0; k < entries.size(); ++k) texts.push_back("[" + std::to_string(k + 1) + "] " + entries[k]);
    return doc_of(texts);
}

std::vector<std::string> split_paragraphs(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find("¶", start)) != std::string::npos; start = at + std::string("¶").size())
        out.push_back(text.substr(start, at - start));
    out.push_back(text.substr(start));
    return out;
}

document abstract_doc(const std::string& text) { return doc_of({"摘要：" + text}); }

struct tally {
    int found = 0, right = 0, planted = 0, caught = 0, near_misses = 0, near_miss_hits = 0;
    int in_chapters = 0, right_in_chapters = 0;  // of found and right: those on the thesis chapters
};

/// The real chapters, one paragraph a line as a thesis carries them: headings, captions, table rows, the list.
const std::vector<std::string> chapter_files = {"chapters/intro.txt", "chapters/tech.txt", "chapters/req.txt"};

std::string key_of(const finding& f) { return f.rule->id + "\t" + f.quote; }

TEST(RealCorpus, EveryFindingIsJudgedAndEachRuleKeepsItsPrecisionAndRecall) {
    std::map<std::string, std::pair<std::string, std::string>> judged;  // key → verdict, reason
    for (const auto& row : read_tsv("judged.tsv")) {
        ASSERT_EQ(row.size(), 4u) << "judged.tsv rows are rule, verdict, quote, reason";
        ASSERT_TRUE(row[1] == "right" || row[1] == "wrong") << row[1];
        judged[row[0] + "\t" + row[2]] = {row[1], row[3]};
    }

    std::map<std::string, tally> rules;
    for (const auto& [id, info] : shipped_pack().pack.rules) rules[id];
    std::vector<std::string> unjudged;
    std::set<std::string> seen;
    auto judge = [&](const std::vector<finding>& findings, bool chapter = false) {
        for (const auto& f : findings) {
            const auto key = key_of(f);
            if (!seen.insert(key).second) continue;
            auto& t = rules[f.rule->id];
            ++t.found;
            t.in_chapters += chapter ? 1 : 0;
            const auto it = judged.find(key);
            if (it == judged.end()) {
                unjudged.push_back(key + "\t" + f.title);
                continue;
            }
            if (it->second.first == "right") {
                ++t.right;
                t.right_in_chapters += chapter ? 1 : 0;
            }
        }
    };

    // Every rewrite offered on the corpus, judged sound (whole sentences, each with
    // subject and verb, no list, quotation or clause cut) or not in rewrites.tsv.
    std::map<std::string, std::string> rewrite_verdicts;  // rewrite → verdict
    for (const auto& row : read_tsv("rewrites.tsv")) {
        ASSERT_EQ(row.size(), 4u) << "rewrites.tsv rows are rule, verdict, rewrite, reason";
        ASSERT_TRUE(row[1] == "sound" || row[1] == "unsound") << row[1];
        rewrite_verdicts[row[0] + "\t" + row[2]] = row[1];
    }
    std::map<std::string, std::pair<int, int>> rewrites;  // rule → offered, sound
    std::vector<std::string> unjudged_rewrites;
    std::set<std::string> seen_rewrites;
    auto judge_rewrites = [&](const std::vector<finding>& findings) {
        for (const auto& f : findings) {
            if (!f.rewrite || f.rule->id != "sentence-length") continue;
            const auto key = f.rule->id + "\t" + *f.rewrite;
            if (!seen_rewrites.insert(key).second) continue;
            auto& [offered, sound] = rewrites[f.rule->id];
            ++offered;
            const auto it = rewrite_verdicts.find(key);
            if (it == rewrite_verdicts.end())
                unjudged_rewrites.push_back(key + "\t" + f.quote);
            else
                sound += it->second == "sound" ? 1 : 0;
        }
    };

    std::size_t sentences = 0;
    std::vector<std::size_t> lengths;
    for (const auto& row : read_tsv("abstracts.tsv")) {
        const auto doc = abstract_doc(row[1]);
        for (const auto& para : doc.sentences)
            for (const auto& s : para) lengths.push_back(reading_length(s.text));
        sentences = lengths.size();
        const auto findings = review_all(doc, context_for(row[0]));
        judge(findings);
        judge_rewrites(findings);
    }
    judge(review_all(reference_doc(read_lines("references.txt")), default_context()));
    // Three chapters of a real thesis (software engineering): headings, captions and their cross
    // references, use-case tables, citations against the chapter's own list.
    for (const auto& name : chapter_files) {
        const auto doc = doc_of(read_lines(name));
        std::size_t chapter_sentences = 0;
        for (const auto& para : doc.sentences) chapter_sentences += para.size();
        const auto findings = review_all(doc, context_for("计算机科学与技术"));
        std::printf("chapter %-28s paragraphs %zu, sentences %zu, references %zu, findings %zu\n", name.c_str(),
                    doc.paragraphs.size(), chapter_sentences, doc.references.size(), findings.size());
        EXPECT_FALSE(doc.references.empty()) << name << ": its reference list was not read";
        judge(findings, true);
        judge_rewrites(findings);
    }
    // More real long sentences, of every discipline, for the rewrites alone.
    for (const auto& line : read_lines("long_sentences.txt"))
        judge_rewrites(run_family("检查句子长度", abstract_doc(line)).findings);

    // Seeded copies: one planted fault per row (expect 1) or a near miss that must pass (expect 0).
    for (const auto& row : read_tsv("seeded.tsv")) {
        ASSERT_EQ(row.size(), 4u) << "seeded.tsv rows are rule, expect, discipline, text";
        const bool is_entry = row[0].rfind("reference-", 0) == 0 && row[0] != "reference-uncited";
        const auto doc = row[3].find("¶") != std::string::npos ? doc_of(split_paragraphs(row[3]))
                         : is_entry                            ? reference_doc({row[3]})
                                                               : abstract_doc(row[3]);
        bool hit = false;
        for (const auto& f : review_all(doc, context_for(row[2]))) hit |= f.rule->id == row[0];
        auto& t = rules[row[0]];
        if (row[1] == "1") {
            ++t.planted;
            t.caught += hit ? 1 : 0;
            EXPECT_TRUE(hit) << row[0] << " missed its planted fault: " << row[3];
        } else {
            ++t.near_misses;
            t.near_miss_hits += hit ? 1 : 0;
            EXPECT_FALSE(hit) << row[0] << " flagged a near miss: " << row[3];
        }
    }

    // One table: precision on the judged findings, recall on the seeded copies,
    // the near misses wrongly flagged, and the share of sound rewrites.
    std::printf("%-30s %8s %6s %10s %10s %8s %8s %10s %18s\n", "rule", "findings", "right", "precision", "chapters",
                "planted", "recall", "near-miss", "sound rewrites");
    for (const auto& [id, t] : rules) {
        const double precision = t.found ? 100.0 * t.right / t.found : 100.0;
        const double recall = t.planted ? 100.0 * t.caught / t.planted : 0.0;
        std::string rewritten = "—";
        if (const auto it = rewrites.find(id); it != rewrites.end() && it->second.first > 0) {
            char cell[48];
            std::snprintf(cell, sizeof cell, "%d/%d (%.1f%%)", it->second.second, it->second.first,
                          100.0 * it->second.second / it->second.first);
            rewritten = cell;
        }
        // A rule with nothing to judge or nothing planted has no figure, not 100 % or 0 %.
        auto percent = [](int part, int whole) {
            char cell[16] = "—";
            if (whole > 0) std::snprintf(cell, sizeof cell, "%.1f%%", 100.0 * part / whole);
            return std::string(cell);
        };
        // The chapters' share: right of found on the thesis chapters alone.
        const auto in_chapters = std::to_string(t.right_in_chapters) + "/" + std::to_string(t.in_chapters);
        std::printf("%-30s %8d %6d %10s %10s %8d %8s %4d/%-5d %18s\n", id.c_str(), t.found, t.right,
                    percent(t.right, t.found).c_str(), in_chapters.c_str(), t.planted,
                    percent(t.caught, t.planted).c_str(), t.near_miss_hits, t.near_misses, rewritten.c_str());
        // A reminder costs no points; its precision is printed, not held to the bar of a scored rule.
        const bool reminder = shipped_assets().find_baseline("t2-master", "1.0.0")->cap_for(id) <= 0;
        if (reminder)
            std::printf("%-30s is a reminder (costs no points)\n", id.c_str());
        else
            EXPECT_GE(precision, 90.0) << id << " precision on the real corpus";
        if (t.planted) {
            EXPECT_GE(recall, 90.0) << id << " recall on the seeded copies";
        }
    }
    std::printf("abstract sentences: %zu, flagged long: %d (%.1f%%)\n", sentences, rules["sentence-length"].found,
                sentences ? 100.0 * rules["sentence-length"].found / sentences : 0.0);
    std::sort(lengths.begin(), lengths.end());
    if (!lengths.empty()) {
        auto at = [&](double q) { return lengths[static_cast<std::size_t>(q * (lengths.size() - 1))]; };
        std::printf("sentence length in reading units: median %zu, p75 %zu, p90 %zu, p95 %zu, max %zu\n", at(0.5),
                    at(0.75), at(0.9), at(0.95), lengths.back());
    }
    for (const auto& [id, counts] : rewrites) {
        const auto& [offered, sound] = counts;
        const double share = offered ? 100.0 * sound / offered : 100.0;
        std::printf("rewrites %-24s offered %d, sound %d (%.1f%%)\n", id.c_str(), offered, sound, share);
        EXPECT_GE(share, 90.0) << id << " share of sound rewrites";
    }
    for (const auto& line : unjudged_rewrites) std::printf("UNJUDGED-REWRITE\t%s\n", line.c_str());
    EXPECT_TRUE(unjudged_rewrites.empty()) << unjudged_rewrites.size() << " rewrites nobody has judged";
    for (const auto& line : unjudged) std::printf("UNJUDGED\t%s\n", line.c_str());
    EXPECT_TRUE(unjudged.empty()) << unjudged.size() << " findings nobody has judged (listed above as UNJUDGED)";
}

}  // namespace
}  // namespace review::testing

namespace review::testing {
namespace {

// A thesis made of real text: a real abstract with its findings, real
// paragraphs of the same field as chapters, real entries all cited.
std::vector<std::string> clean_paper() {
    const auto rows = read_tsv("abstracts.tsv");
    const auto entries = read_lines("references.txt");
    std::vector<std::string> texts = {"谦卑型领导与员工建言", "摘要：" + rows[89][1],
                                      "关键词：谦卑型领导；员工建言；领导—成员交换；权力距离", "第一章 绪论",
                                      "1.1 研究背景"};
    int cited = 0;
    auto add_cited = [&](const std::string& text) {
        // The citation goes before the first full stop, as a writer places it.
        const auto stop = text.find("。");
        const auto marker = "[" + std::to_string(++cited) + "]";
        texts.push_back(stop == std::string::npos ? text + marker : text.substr(0, stop) + marker + text.substr(stop));
    };
    for (const int r : {9, 36, 48, 58, 96}) add_cited(rows[r][1]);
    texts.push_back("第二章 研究设计");
    texts.push_back("2.1 数据来源");
    for (const int r : {26, 49, 62}) add_cited(rows[r][1]);
    texts.push_back("第三章 结论");
    for (const int r : {93, 37}) add_cited(rows[r][1]);
    texts.push_back("参考文献");
    for (int k = 0; k < cited; ++k) texts.push_back("[" + std::to_string(k + 1) + "] " + entries[k + 94]);
    return texts;
}

// The same paper with twelve real faults.
std::vector<std::string> seeded_paper() {
    auto texts = clean_paper();
    auto at = [&](std::string_view start) {
        return std::find_if(texts.begin(), texts.end(), [&](const std::string& t) { return t.starts_with(start); });
    };
    // Two citations past the list, a figure that is not there, an over-claimed conclusion.
    at("第三章")[1] += "已有研究[14]与本文的结论一致[17]。";
    at("2.1 数据来源")[1] += "样本的行业分布如图 3 所示。";
    at("第三章")[1] += "问卷调查的结果证明谦卑型领导决定了员工的建言行为。";
    // A fourth-level heading, an unpaired bracket, half-width punctuation, a stock phrase.
    texts.insert(at("2.1 数据来源") + 1, "2.1.1.1 样本的构成");
    at("1.1 研究背景")[1] += "领导—成员交换（LMX在其中起中介作用。";
    at("1.1 研究背景")[2] += "权力距离较高的组织中,员工较少建言。";
    at("摘要：")[0] += "本研究具有重要的理论意义和现实意义。";
    // Three entries lose an item each; one entry nobody cites.
    const auto list = at("参考文献");
    list[1] = "[1] 罗杰斯. 西方文明史: 问题与源头[M]. 潘惠霞, 魏婧, 杨艳, 等, 译. 东北财经大学出版社, 2011: 15-16.";
    list[4] = "[4] STIEG M F. The information needs of historians[J]. College \\& Research Libraries, 1981, 42 (6).";
    list[5] = "[5] 王临惠, 支建刚, 王忠一. 天津方言的源流关系刍议[J]. 山西师范大学学报 (社会科学版), 37 (4): 147.";
    texts.push_back("[11] 张伯伟. 全唐五代诗格汇考[M]. 南京: 江苏古籍出版社, 2002: 288.");
    return texts;
}

score_card score_of(const std::vector<std::string>& texts) {
    const auto doc = doc_of(texts);
    const auto* base = shipped_assets().find_baseline("t2-master", "1.0.0");
    return score_findings(review_all(doc, context_for("公共管理")), *base, "硕士",
                          check_scopes(shipped_pack().pack, doc, *base));
}

void print_card(const char* name, const score_card& card, const std::vector<std::string>& texts) {
    std::printf("%-14s %5.1f %s |", name, card.score.value_or(-1), card.band_label.c_str());
    for (const auto& d : card.dimensions)
        if (d.score)
            std::printf(" %s %.1f", d.name.c_str(), *d.score);
        else
            std::printf(" %s 未评估", d.name.c_str());
    std::printf("\n");
    for (const auto& f : review_all(doc_of(texts), context_for("公共管理")))
        std::printf("    %s: %s\n", f.rule->id.c_str(), f.title.c_str());
}

TEST(Calibration, ACleanPaperTopsItsLevelAndTheSameWithADozenFaultsDropsABand) {
    const auto clean = score_of(clean_paper());
    const auto seeded = score_of(seeded_paper());
    print_card("clean paper", clean, clean_paper());
    print_card("seeded paper", seeded, seeded_paper());
    EXPECT_EQ(clean.band_label, "优秀（硕士）");
    EXPECT_NE(seeded.band_label, "优秀（硕士）");
    EXPECT_LE(seeded.score.value_or(100) + 5, clean.score.value_or(0));
}

TEST(Calibration, APaperWithoutAbstractOrReferencesIsNotScoredOnWhatIsMissing) {
    // A tender document: prose with a method but no abstract and no reference list.
    const auto rows = read_tsv("abstracts.tsv");
    const auto card = score_of({"项目建设方案", "第一章 项目概况", rows[48][1], rows[49][1]});
    print_card("no abstract", card, {});
    for (const auto& d : card.dimensions)
        if (d.name == "文献综述" || d.name == "创新贡献" || d.name == "选题价值") {
            EXPECT_FALSE(d.score.has_value()) << d.name;
            EXPECT_FALSE(d.unassessed.empty()) << d.name;
        }
    EXPECT_TRUE(card.score.has_value());
}

}  // namespace
}  // namespace review::testing
