// The format rules on digests such as the app sends for a thesis set in a
// school's template: a document set exactly as its regulation asks draws no
// format finding, and every kind of planted departure is found once per
// chapter with the count of paragraphs it covers.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "format_pack.hpp"
#include "roles.hpp"
#include "test_support.hpp"

namespace review {
namespace {

using json = nlohmann::json;
using testing::doc_of;

// A regulation with a rule for every property, written for these tables.
const json regulation = json::parse(R"({
  "school": "测试大学", "regulation": "测试大学硕士学位论文撰写规范", "year": "2026", "source": "单元测试",
  "page": {
    "paper": {"widthMm": 210, "heightMm": 297, "clause": "第 2.1 条"},
    "margins": {"top": 25.4, "bottom": 25.4, "left": 31.8, "right": 31.8, "clause": "第 2.2 条"},
    "header": {"text": "测试大学硕士学位论文", "clause": "第 2.3 条"}
  },
  "roles": {
    "body": {"clause": "第 3.2 条", "eastAsiaFont": "宋体", "asciiFont": "Times New Roman", "sizePt": 12,
             "bold": false, "align": "both", "firstLineChars": 2, "line": {"rule": "auto", "value": 1.5},
             "beforePt": 0, "afterPt": 0},
    "chapter": {"clause": "第 3.1 条", "eastAsiaFont": "黑体", "sizePt": 16, "bold": true, "align": "center"},
    "section": {"clause": "第 3.1 条", "eastAsiaFont": "黑体", "sizePt": 14, "bold": true},
    "subsection": {"clause": "第 3.1 条", "eastAsiaFont": "黑体", "sizePt": 12, "bold": true},
    "abstractHeading": {"clause": "第 4.1 条", "eastAsiaFont": "黑体", "sizePt": 16},
    "caption": {"clause": "第 3.4 条", "eastAsiaFont": "黑体", "sizePt": 10.5, "align": "center"},
    "reference": {"clause": "第 3.6 条", "eastAsiaFont": "宋体", "sizePt": 10.5, "line": {"rule": "auto", "value": 1}}
  }
})");

const std::vector<std::string> thesis = {
    "测试大学硕士学位论文",                                                            // 0 cover
    "摘要",                                                                            // 1
    "本文以问卷数据考察短视频使用与新闻信任的关系，发现二者显著相关。",                // 2
    "关键词：短视频；新闻信任",                                                        // 3
    "目录",                                                                            // 4
    "第一章 绪论……1",                                                                  // 5
    "第一章 绪论",                                                                     // 6
    "1.1 研究背景",                                                                    // 7
    "1.1.1 问题的提出",                                                                // 8
    "本研究用 SPSS 26 分析了 2020 年采集的 812 份问卷，结果表明使用频率与信任相关。",  // 9
    "已有研究多从议程设置的角度讨论短视频平台的新闻传播，较少关注受众的信任。",        // 10
    "图 1-1 研究框架",                                                                 // 11
    "第二章 研究设计",                                                                 // 12
    "本章交代样本的来源与变量的测量，并说明分析所用的回归模型及其检验。",              // 13
    "问卷采用李克特五点量表，信度系数为 0.87，各题项的因子载荷均在 0.6 以上。",        // 14
    "表 2-1 样本构成",                                                                 // 15
    "参考文献",                                                                        // 16
    "[1] 张明. 短视频平台的新闻传播研究[J]. 新闻大学, 2020(3): 12-25.",                // 17
    "[2] 李华. 媒介信任的测量[M]. 北京: 中国人民大学出版社, 2019.",                    // 18
};

// The formatting of `thesis` set exactly as `regulation` asks: props 0 body, 1 chapter, 2 section,
// 3 subsection, 4 caption, 5 reference, 6 cover and abstract heading, 7 contents.
json conforming_digest() {
    json body = {{"eastAsiaFont", "宋体"}, {"asciiFont", "Times New Roman"},
                 {"sizePt", 12},           {"bold", false},
                 {"italic", false},        {"align", "both"},
                 {"firstLineChars", 2},    {"firstLinePt", nullptr},
                 {"leftIndentPt", 0},      {"line", {{"rule", "auto"}, {"value", 1.5}}},
                 {"beforePt", 0},          {"afterPt", 0},
                 {"beforeLines", nullptr}, {"afterLines", nullptr}};
    const auto with = [&](json changes) {
        json p = body;
        p["firstLineChars"] = nullptr;
        for (const auto& [k, v] : changes.items()) p[k] = v;
        return p;
    };
    json props = json::array(
        {body, with({{"eastAsiaFont", "黑体"}, {"sizePt", 16}, {"bold", true}, {"align", "center"}}),
         with({{"eastAsiaFont", "黑体"}, {"sizePt", 14}, {"bold", true}, {"align", "left"}}),
         with({{"eastAsiaFont", "黑体"}, {"sizePt", 12}, {"bold", true}, {"align", "left"}}),
         with({{"eastAsiaFont", "黑体"}, {"sizePt", 10.5}, {"align", "center"}}),
         with({{"sizePt", 10.5}, {"align", "left"}, {"firstLinePt", -21}, {"line", {{"rule", "auto"}, {"value", 1}}}}),
         with({{"eastAsiaFont", "黑体"}, {"sizePt", 16}, {"align", "center"}}), with({{"align", "left"}})});
    const std::vector<int> props_of = {6, 6, 0, 0, 7, 7, 1, 2, 3, 0, 0, 4, 1, 0, 0, 4, 1, 5, 5};
    const std::vector<const char*> styles = {
        "Title", "Heading1", "",         "", "TOCHeading", "TOC1",    "Heading1", "Heading2", "Heading3", "",
        "",      "Caption",  "Heading1", "", "",           "Caption", "Heading1", "",         ""};
    json paragraphs = json::array();
    for (std::size_t k = 0; k < thesis.size(); ++k) {
        const std::string style = styles[k];
        json outline = nullptr;
        if (style.starts_with("Heading")) outline = style.back() - '1';
        paragraphs.push_back({{"i", k},
                              {"style", style},
                              {"styleName", style},
                              {"outline", outline},
                              {"numbered", false},
                              {"p", props_of[k]},
                              {"runs", json::array()}});
    }
    json section = {{"first", 0},
                    {"pageWidthMm", 210},
                    {"pageHeightMm", 297},
                    {"marginsMm",
                     {{"top", 25.4},
                      {"bottom", 25.4},
                      {"left", 31.8},
                      {"right", 31.8},
                      {"header", 15},
                      {"footer", 17.5},
                      {"gutter", 0}}},
                    {"header", "测试大学硕士学位论文"},
                    {"footer", ""},
                    {"pageNumberFormat", "decimal"},
                    {"pageNumberStart", nullptr},
                    {"titlePage", false},
                    {"evenAndOddHeaders", false},
                    {"gridLinePitchPt", nullptr}};
    return {
        {"v", 1}, {"props", props}, {"sections", {section}}, {"paragraphs", paragraphs}, {"fields", json::object()}};
}

/// Gives paragraph `k` a property set of its own: its current one with `changes`.
void restyle(json& digest, std::size_t k, const json& changes) {
    json p = digest["props"][digest["paragraphs"][k]["p"].get<std::size_t>()];
    for (const auto& [key, v] : changes.items()) p[key] = v;
    digest["props"].push_back(p);
    digest["paragraphs"][k]["p"] = digest["props"].size() - 1;
}

/// The review's packs with `regulation` added as a format pack, and the two format families built from them.
struct format_families {
    rule_pack pack;
    std::unique_ptr<rule_family> text, page;

    explicit format_families(const json& regulation, const std::string& id = "format-test")
        : pack(testing::shipped_pack().pack) {
        pack.files["formats/" + id + ".json"] = regulation;
        for (const auto& f : rule_families()) {
            if (f.label == "检查段落格式") text = f.make(pack);
            if (f.label == "检查页面设置") page = f.make(pack);
        }
    }

    rule_output run(const document& doc, const std::string& format_pack = "format-test") const {
        auto ctx = testing::default_context();
        ctx.format_pack = format_pack;
        auto out = text->check(doc, ctx);
        auto more = page->check(doc, ctx);
        for (auto& f : more.findings) out.findings.push_back(std::move(f));
        for (auto& n : more.notices) out.notices.push_back(std::move(n));
        return out;
    }
};

struct reviewed {
    format_digest digest;
    document doc;
    rule_output out;
};

std::unique_ptr<reviewed> review_of(const json& digest_json, const format_families& families,
                                    const std::vector<std::string>& texts = thesis) {
    auto r = std::make_unique<reviewed>();
    auto parsed = parse_format_digest(digest_json);
    EXPECT_TRUE(parsed) << (parsed ? "" : parsed.error());
    if (!parsed) return r;
    r->digest = std::move(*parsed);
    r->doc = doc_of(texts);
    attach_format(r->doc, r->digest);
    r->out = families.run(r->doc);
    return r;
}

std::string described(const rule_output& out) {
    std::string s;
    for (const auto& f : out.findings)
        s += f.rule->id + " «" + f.title + "» ×" + std::to_string(f.count.value_or(0)) + " @" + f.quote + "\n";
    return s;
}

TEST(format_rules, a_thesis_set_as_its_regulation_asks_draws_no_finding) {
    const format_families families(regulation);
    const auto r = review_of(conforming_digest(), families);
    EXPECT_TRUE(r->out.findings.empty()) << described(r->out);
}

TEST(format_rules, each_planted_departure_is_found_once_with_its_rule_and_clause) {
    const format_families families(regulation);
    struct row {
        const char* kind;
        std::function<void(json&)> plant;
        const char* rule;
        const char* title;
        const char* clause;
    };
    const std::vector<row> table = {
        {"East Asian font",
         [](json& d) {
             restyle(d, 9, {{"eastAsiaFont", "楷体"}});
         },
         "format-body", "正文应为宋体；此处为楷体", "第 3.2 条"},
        {"Latin font",
         [](json& d) {
             restyle(d, 9, {{"asciiFont", "Calibri"}});
         },
         "format-body", "正文应为西文 Times New Roman；此处为西文 Calibri", "第 3.2 条"},
        {"size with font",
         [](json& d) {
             restyle(d, 9, {{"sizePt", 10.5}, {"eastAsiaFont", "Calibri"}});
         },
         "format-body", "正文应为小四号宋体；此处为五号 Calibri", "第 3.2 条"},
        {"bold",
         [](json& d) {
             restyle(d, 10, {{"bold", true}});
         },
         "format-body", "正文应为不加粗；此处为加粗", "第 3.2 条"},
        {"line spacing",
         [](json& d) {
             restyle(d, 9, {{"line", {{"rule", "auto"}, {"value", 1}}}});
         },
         "format-body", "正文应为 1.5 倍行距；此处为单倍行距", "第 3.2 条"},
        {"size without a 字号 name",
         [](json& d) {
             restyle(d, 9, {{"sizePt", 11}});
         },
         "format-body", "正文应为小四号；此处为 11 磅", "第 3.2 条"},
        {"exact line spacing",
         [](json& d) {
             restyle(d, 9, {{"line", {{"rule", "exact"}, {"value", 20}}}});
         },
         "format-body", "此处为固定值 20 磅", "第 3.2 条"},
        {"indent",
         [](json& d) {
             restyle(d, 13, {{"firstLineChars", nullptr}});
         },
         "format-body", "正文应为首行缩进 2 字符；此处为无首行缩进", "第 3.2 条"},
        {"indent in points",
         [](json& d) {
             restyle(d, 13, {{"firstLineChars", nullptr}, {"firstLinePt", 36}});
         },
         "format-body", "此处为首行缩进 3 字符", "第 3.2 条"},
        {"spacing before",
         [](json& d) {
             restyle(d, 14, {{"beforePt", 12}});
         },
         "format-body", "正文应为段前 0；此处为段前 12 磅", "第 3.2 条"},
        {"spacing after in lines",
         [](json& d) {
             restyle(d, 14, {{"afterLines", 0.5}});
         },
         "format-body", "正文应为段后 0；此处为段后 0.5 行", "第 3.2 条"},
        {"alignment",
         [](json& d) {
             restyle(d, 14, {{"align", "left"}});
         },
         "format-body", "正文应为两端对齐；此处为左对齐", "第 3.2 条"},
        {"margins", [](json& d) { d["sections"][0]["marginsMm"]["left"] = 20; }, "format-page",
         "页边距应为左 31.8 mm；此处为左 20 mm", "第 2.2 条"},
        {"paper size",
         [](json& d) {
             d["sections"][0]["pageWidthMm"] = 176;
             d["sections"][0]["pageHeightMm"] = 250;
         },
         "format-page", "纸张应为 A4（210 × 297 mm）；此处为 B5（176 × 250 mm）", "第 2.1 条"},
        {"header text", [](json& d) { d["sections"][0]["header"] = "测试大学本科毕业论文"; }, "format-page",
         "页眉应为「测试大学硕士学位论文」；此处为「测试大学本科毕业论文」", "第 2.3 条"},
        {"heading style",
         [](json& d) {
             restyle(d, 12, {{"eastAsiaFont", "宋体"}, {"sizePt", 12}, {"bold", false}});
         },
         "format-heading", "一级标题应为三号黑体、加粗；此处为小四号宋体、不加粗", "第 3.1 条"},
        {"section heading size",
         [](json& d) {
             restyle(d, 7, {{"sizePt", 12}});
         },
         "format-heading", "二级标题应为四号；此处为小四号", "第 3.1 条"},
        {"caption style",
         [](json& d) {
             restyle(d, 15, {{"eastAsiaFont", "宋体"}, {"align", "left"}});
         },
         "format-caption", "图表标题应为黑体、居中；此处为宋体、左对齐", "第 3.4 条"},
        {"reference entries",
         [](json& d) {
             restyle(d, 17, {{"sizePt", 12}});
             d["paragraphs"][18]["p"] = d["paragraphs"][17]["p"];
         },
         "format-reference", "参考文献条目应为五号；此处为小四号", "第 3.6 条"},
        {"a run set by hand in a right paragraph",
         [](json& d) {
             json run_props = d["props"][0];
             run_props["sizePt"] = 10.5;
             run_props["eastAsiaFont"] = "微软雅黑";
             d["props"].push_back(run_props);
             d["paragraphs"][10]["runs"] = {{{"text", "议程设置的角度"}, {"p", d["props"].size() - 1}}};
         },
         "format-run", "正文中有文字设为五号微软雅黑，应为小四号宋体", "第 3.2 条"},
    };
    for (const auto& r : table) {
        json digest = conforming_digest();
        r.plant(digest);
        const auto result = review_of(digest, families);
        const auto& out = result->out;
        ASSERT_EQ(out.findings.size(), 1u) << r.kind << ":\n" << described(out);
        const auto& f = out.findings[0];
        EXPECT_EQ(f.rule->id, r.rule) << r.kind;
        EXPECT_NE(f.title.find(r.title), std::string::npos) << r.kind << ": " << f.title;
        ASSERT_TRUE(f.clause) << r.kind;
        EXPECT_EQ(*f.clause, std::string("依据：《测试大学硕士学位论文撰写规范》") + r.clause) << r.kind;
        EXPECT_EQ(f.rule->group, "格式") << r.kind;
        EXPECT_EQ(f.count.value_or(0), std::string_view(r.kind) == "reference entries" ? 2u : 1u) << r.kind;
    }
}

TEST(format_rules, page_setup_is_graded_above_the_header_text) {
    const format_families families(regulation);
    json digest = conforming_digest();
    digest["sections"][0]["marginsMm"]["top"] = 30;
    digest["sections"][0]["header"] = "";
    const auto r = review_of(digest, families);
    ASSERT_EQ(r->out.findings.size(), 2u) << described(r->out);
    for (const auto& f : r->out.findings)
        EXPECT_EQ(f.sev.value_or(f.rule->sev), f.title.starts_with("页眉") ? severity::p2 : severity::p1) << f.title;
}

TEST(format_rules, one_finding_per_kind_of_departure_per_chapter_with_its_count) {
    const format_families families(regulation);
    json digest = conforming_digest();
    restyle(digest, 9, {{"sizePt", 10.5}});
    digest["paragraphs"][10]["p"] = digest["paragraphs"][9]["p"];
    digest["paragraphs"][13]["p"] = digest["paragraphs"][9]["p"];
    restyle(digest, 14, {{"line", {{"rule", "auto"}, {"value", 1}}}});
    const auto r = review_of(digest, families);
    ASSERT_EQ(r->out.findings.size(), 3u) << described(r->out);
    const auto& f = r->out.findings;
    EXPECT_EQ(f[0].count, 2u) << "第一章 has two paragraphs in 五号";
    EXPECT_TRUE(f[0].quote.starts_with("本研究用 SPSS 26")) << "the quote is the first paragraph it covers";
    EXPECT_EQ(r->doc.paragraphs[f[0].paragraph].chapter, "第一章 绪论");
    EXPECT_EQ(f[1].count, 1u) << "第二章 has one";
    EXPECT_EQ(r->doc.paragraphs[f[1].paragraph].chapter, "第二章 研究设计");
    EXPECT_NE(f[2].title.find("单倍行距"), std::string::npos) << "another kind of departure is its own finding";
}

TEST(format_rules, a_font_slot_counts_only_for_text_of_its_script) {
    const format_families families(regulation);
    json digest = conforming_digest();
    restyle(digest, 10, {{"asciiFont", "Calibri"}});   // no Latin letter or digit in it
    restyle(digest, 13, {{"eastAsiaFont", "宋体 "}});  // the same face, written loosely
    const auto r = review_of(digest, families);
    EXPECT_TRUE(r->out.findings.empty()) << described(r->out);
}

TEST(format_rules, tolerances_let_rounding_pass) {
    const format_families families(regulation);
    json digest = conforming_digest();
    restyle(digest, 9, {{"line", {{"rule", "auto"}, {"value", 1.52}}}, {"firstLineChars", 2.1}});
    restyle(digest, 13, {{"beforePt", 0.5}});
    digest["sections"][0]["marginsMm"]["left"] = 31.75;
    const auto r = review_of(digest, families);
    EXPECT_TRUE(r->out.findings.empty()) << described(r->out);
}

TEST(format_rules, a_landscape_section_is_not_held_to_portrait_margins) {
    const format_families families(regulation);
    json digest = conforming_digest();
    json wide = digest["sections"][0];
    wide["first"] = 15;
    wide["pageWidthMm"] = 297;
    wide["pageHeightMm"] = 210;
    wide["marginsMm"]["left"] = 25.4;
    digest["sections"].push_back(wide);
    const auto r = review_of(digest, families);
    EXPECT_TRUE(r->out.findings.empty()) << described(r->out);
}

TEST(format_notices, say_what_was_not_checked) {
    const format_families families(regulation);
    format_digest digest = *parse_format_digest(conforming_digest());
    document with = doc_of(thesis);
    attach_format(with, digest);
    const document without = doc_of(thesis);
    json cached = conforming_digest();
    cached["fields"] = {{"toc", 1}, {"seq", 2}};
    format_digest cached_digest = *parse_format_digest(cached);
    document with_fields = doc_of(thesis);
    attach_format(with_fields, cached_digest);

    const auto has = [](const rule_output& out, std::string_view part) {
        return std::any_of(out.notices.begin(), out.notices.end(),
                           [&](const std::string& n) { return n.find(part) != std::string::npos; });
    };
    const auto no_pack = families.run(with, "");
    EXPECT_TRUE(no_pack.findings.empty());
    EXPECT_TRUE(has(no_pack, "未检查格式：没有选择学校格式规范"));
    const auto no_digest = families.run(without);
    EXPECT_TRUE(no_digest.findings.empty());
    EXPECT_TRUE(has(no_digest, "提交内容不含格式信息"));
    const auto checked = families.run(with);
    EXPECT_TRUE(has(checked, "格式按测试大学《测试大学硕士学位论文撰写规范》"));
    EXPECT_TRUE(has(checked, "奇偶页页眉、各章是否另页起排、目录中的页码"));
    EXPECT_FALSE(has(checked, "域结果"));
    EXPECT_TRUE(has(families.run(with_fields), "域结果，可能未更新"));
}

TEST(paragraph_roles, the_structure_is_read_from_text_and_styles_alike) {
    const format_digest digest = *parse_format_digest(conforming_digest());
    document doc = doc_of(thesis);
    const auto by_text = doc.roles;
    attach_format(doc, digest);
    const std::vector<paragraph_role> expected = {paragraph_role::cover,
                                                  paragraph_role::abstract_heading,
                                                  paragraph_role::abstract_body,
                                                  paragraph_role::keywords,
                                                  paragraph_role::toc,
                                                  paragraph_role::toc,
                                                  paragraph_role::chapter,
                                                  paragraph_role::section,
                                                  paragraph_role::subsection,
                                                  paragraph_role::body,
                                                  paragraph_role::body,
                                                  paragraph_role::caption,
                                                  paragraph_role::chapter,
                                                  paragraph_role::body,
                                                  paragraph_role::body,
                                                  paragraph_role::caption,
                                                  paragraph_role::references_heading,
                                                  paragraph_role::reference,
                                                  paragraph_role::reference};
    EXPECT_EQ(doc.roles, expected);
    EXPECT_EQ(by_text, expected) << "numbered headings and labels say the same without styles";
    const auto structure = structure_json(doc);
    EXPECT_EQ(structure["source"], "text+styles");
    EXPECT_EQ(structure["counts"]["body"], 4);
    EXPECT_EQ(structure["counts"]["chapter"], 2);
    EXPECT_EQ(structure["referencesHeading"]["paragraph"], 16);
    EXPECT_EQ(structure["referencesHeading"]["text"], "参考文献");
    // Each role's paragraphs by their i, so the app reads a template by the roles decided here.
    for (std::size_t p = 0; p < doc.paragraphs.size(); ++p) {
        const auto key = std::string(role_key(doc.roles[p]));
        const auto& listed = structure["paragraphs"][key];
        EXPECT_NE(std::find(listed.begin(), listed.end(), json(doc.paragraphs[p].i)), listed.end()) << p << " " << key;
    }
    EXPECT_EQ(structure["paragraphs"]["caption"].size(), 2U);
    EXPECT_FALSE(structure["paragraphs"].contains("other"));
}

TEST(paragraph_roles, an_outline_level_names_a_heading_its_numbering_does_not_show) {
    const std::vector<std::string> texts = {"第一章 绪论", "研究缘起",
                                            "近年来短视频平台成为公众获取新闻的重要渠道，其影响值得研究。"};
    json digest = {{"v", 1},
                   {"props", {{{"sizePt", 12}}}},
                   {"sections", json::array()},
                   {"paragraphs",
                    {{{"i", 0}, {"style", "1"}, {"styleName", "heading 1"}, {"outline", 0}, {"p", 0}},
                     {{"i", 1}, {"style", "2"}, {"styleName", "heading 2"}, {"outline", 1}, {"p", 0}},
                     {{"i", 2}, {"style", ""}, {"styleName", ""}, {"outline", nullptr}, {"p", 0}}}}};
    const format_digest parsed = *parse_format_digest(digest);
    document doc = doc_of(texts);
    EXPECT_EQ(doc.roles[1], paragraph_role::other) << "a short unnumbered line is no body text by itself";
    attach_format(doc, parsed);
    EXPECT_EQ(doc.roles[1], paragraph_role::section);
    EXPECT_EQ(doc.roles[2], paragraph_role::body);
}

// A one-paragraph-per-row digest: each row's style id, style name, outline level and caption flag.
struct styled {
    const char* text;
    const char* style;
    const char* name;
    int outline;  // -1: none
    bool caption;
    paragraph_role role;
    bool numbered = false;  // by Word's own list numbering
    bool centred = false;
};

document roles_of(const std::vector<styled>& rows, format_digest& digest) {
    std::vector<std::string> texts;
    json paragraphs = json::array();
    for (std::size_t k = 0; k < rows.size(); ++k) {
        texts.emplace_back(rows[k].text);
        json p = {{"i", k}, {"style", rows[k].style}, {"styleName", rows[k].name}, {"p", 0}};
        p["outline"] = rows[k].outline < 0 ? json(nullptr) : json(rows[k].outline);
        if (rows[k].caption) p["caption"] = true;
        p["numbered"] = rows[k].numbered;
        p["p"] = rows[k].centred ? 1 : 0;
        paragraphs.push_back(p);
    }
    digest = *parse_format_digest({{"v", 1},
                                   {"props", {{{"sizePt", 12}}, {{"sizePt", 12}, {"align", "center"}}}},
                                   {"sections", json::array()},
                                   {"paragraphs", paragraphs}});
    document doc = doc_of(texts);
    attach_format(doc, digest);
    return doc;
}

TEST(paragraph_roles, each_heading_level_to_the_fourth_has_a_role_of_its_own) {
    const std::vector<styled> rows = {
        {"第一章 绪论", "1", "heading 1", 0, false, paragraph_role::chapter},
        {"1.1 研究背景", "2", "heading 2", 1, false, paragraph_role::section},
        {"1.1.1 问题的提出", "3", "heading 3", 2, false, paragraph_role::subsection},
        {"1.1.1.1 样本来源", "4", "heading 4", 3, false, paragraph_role::heading4},
        {"调查对象", "4", "标题 4", 3, false, paragraph_role::heading4},
        {"1.1.1.1.1 抽样方法", "5", "heading 5", 4, false, paragraph_role::heading4},
        {"本研究用 SPSS 26 分析了 2020 年采集的 812 份问卷，结果表明使用频率与信任相关。", "a", "Normal", -1, false,
         paragraph_role::body},
    };
    format_digest digest;
    const document doc = roles_of(rows, digest);
    for (std::size_t k = 0; k < rows.size(); ++k) EXPECT_EQ(doc.roles[k], rows[k].role) << rows[k].text;
    EXPECT_EQ(role_label(paragraph_role::heading4), "四级标题");
    EXPECT_EQ(role_from_key("heading4"), paragraph_role::heading4);
    EXPECT_EQ(structure_json(doc)["counts"]["heading4"], 3);
    EXPECT_EQ(structure_json(doc)["counts"]["subsection"], 1);
}

TEST(paragraph_roles, a_caption_is_known_by_its_style_when_its_number_is_not_in_the_text) {
    const std::vector<styled> rows = {
        {"第一章 绪论", "1", "heading 1", 0, false, paragraph_role::chapter},
        {"本研究用 SPSS 26 分析了 2020 年采集的 812 份问卷，结果表明使用频率与信任相关。", "a", "Normal", -1, false,
         paragraph_role::body},
        {"研究框架示意", "a0", "图片标签", -1, false, paragraph_role::caption},
        {"样本构成", "a1", "表格标签", -1, false, paragraph_role::caption},
        {"变量的描述统计", "af3", "表标题", -1, false, paragraph_role::caption},
        {"模型的估计结果", "Caption", "caption", -1, false, paragraph_role::caption},
        {"技术路线", "a7", "题注", -1, false, paragraph_role::caption},
        {"研究流程", "x1", "论文插图说明", -1, true, paragraph_role::caption},
        {"男", "a8", "表格文字", -1, false, paragraph_role::table_text},
        {"问卷采用李克特五点量表，信度系数为 0.87，各题项的因子载荷均在 0.6 以上，量表的结构效度良好。", "a9",
         "图表说明正文", -1, false, paragraph_role::body},
    };
    format_digest digest;
    const document doc = roles_of(rows, digest);
    for (std::size_t k = 0; k < rows.size(); ++k) EXPECT_EQ(doc.roles[k], rows[k].role) << rows[k].name;
}

TEST(paragraph_roles, list_items_labels_and_notes_after_the_reference_list_are_not_held_to_body_rules) {
    const std::vector<styled> rows = {
        {"第一章 绪论", "1", "heading 1", 0, false, paragraph_role::chapter},
        {"本研究用 SPSS 26 分析了 2020 年采集的 812 份问卷，结果表明使用频率与信任相关。", "a", "Normal", -1, false,
         paragraph_role::body},
        {"按 Alt 加等号插入公式，再在公式末尾输入编号。", "a", "Normal", -1, false, paragraph_role::other, true},
        {"用于摘要、致谢、参考文献等不需要编号的标题", "b", "居中", -1, false, paragraph_role::other, false, true},
        {"问卷采用李克特五点量表，信度系数为 0.87，各题项的因子载荷均在 0.6 以上。", "a", "Normal", -1, false,
         paragraph_role::body, false, true},
        {"参考文献", "1", "heading 1", 0, false, paragraph_role::references_heading},
        {"[1] 张明. 短视频平台的新闻传播研究[J]. 新闻大学, 2020(3): 12-25.", "a", "Normal", -1, false,
         paragraph_role::reference},
        {"其他常见问题", "1", "heading 1", 0, false, paragraph_role::chapter},
        {"Word 只能以节或整个文档为单位设置页面布局，所以垂直居中的内容需要单独占一节。", "a", "Normal", -1, false,
         paragraph_role::other},
        {"[2] 李华. 媒介信任的测量[M]. 北京: 中国人民大学出版社, 2019.", "a", "Normal", -1, false,
         paragraph_role::other},
    };
    format_digest digest;
    const document doc = roles_of(rows, digest);
    for (std::size_t k = 0; k < rows.size(); ++k) EXPECT_EQ(doc.roles[k], rows[k].role) << rows[k].text;
}

TEST(format_rules, a_fourth_level_heading_is_checked_by_its_own_rule_and_only_when_the_pack_has_one) {
    const std::vector<std::string> texts = {
        "第一章 绪论", "1.1 研究背景", "1.1.1 问题的提出", "1.1.1.1 样本来源",
        "本研究用 SPSS 26 分析了 2020 年采集的 812 份问卷，结果表明使用频率与信任相关。"};
    json digest = conforming_digest();
    digest["paragraphs"] = json::array();
    const std::vector<int> props_of = {1, 2, 3, 0, 0};  // the fourth level set as body text
    for (std::size_t k = 0; k < texts.size(); ++k)
        digest["paragraphs"].push_back({{"i", k},
                                        {"style", k < 4 ? "Heading" + std::to_string(k + 1) : ""},
                                        {"styleName", k < 4 ? "heading " + std::to_string(k + 1) : ""},
                                        {"outline", k < 4 ? json(k) : json(nullptr)},
                                        {"p", props_of[k]}});
    json with_rule = regulation;
    with_rule["roles"]["heading4"] = {{"clause", "第 3.1 条"}, {"eastAsiaFont", "黑体"}, {"sizePt", 10.5}};
    const format_families checked(with_rule), unchecked(regulation);
    const auto r = review_of(digest, checked, texts);
    ASSERT_EQ(r->out.findings.size(), 1U) << described(r->out);
    EXPECT_EQ(r->out.findings[0].rule->id, "format-heading");
    EXPECT_EQ(r->out.findings[0].title, "四级标题应为五号黑体；此处为小四号宋体");
    EXPECT_EQ(r->out.findings[0].quote.substr(0, 7), "1.1.1.1");
    const auto without = review_of(digest, unchecked, texts);
    EXPECT_TRUE(without->out.findings.empty())
        << "the third level's rule is not applied to the fourth: " << described(without->out);
}

TEST(format_digest_reader, refuses_a_malformed_digest_naming_the_field) {
    struct row {
        const char* name;
        std::function<void(json&)> spoil;
        const char* field;
    };
    const std::vector<row> table = {
        {"another version", [](json& d) { d["v"] = 2; }, "format.v"},
        {"props not an array", [](json& d) { d["props"] = json::object(); }, "format.props"},
        {"a size in words", [](json& d) { d["props"][0]["sizePt"] = "小四"; }, "format.props[0].sizePt"},
        {"an unknown alignment", [](json& d) { d["props"][1]["align"] = "justify"; }, "format.props[1].align"},
        {"an unknown line rule", [](json& d) { d["props"][0]["line"]["rule"] = "multiple"; },
         "format.props[0].line.rule"},
        {"a property index past the list", [](json& d) { d["paragraphs"][3]["p"] = 99; }, "format.paragraphs[3].p"},
        {"a run's index past the list",
         [](json& d) {
             d["paragraphs"][3]["runs"] = {{{"text", "x"}, {"p", 50}}};
         },
         "format.paragraphs[3].runs[0].p"},
        {"a negative paragraph", [](json& d) { d["paragraphs"][0]["i"] = -1; }, "format.paragraphs[0].i"},
        {"a section without margins", [](json& d) { d["sections"][0].erase("marginsMm"); },
         "format.sections[0].marginsMm"},
        {"a bold flag as text", [](json& d) { d["props"][2]["bold"] = "true"; }, "format.props[2].bold"},
        {"a caption flag as text", [](json& d) { d["paragraphs"][11]["caption"] = "yes"; },
         "format.paragraphs[11].caption"},
        {"a field count as text",
         [](json& d) {
             d["fields"] = {{"toc", "1"}};
         },
         "format.fields"},
    };
    for (const auto& r : table) {
        json digest = conforming_digest();
        r.spoil(digest);
        const auto parsed = parse_format_digest(digest);
        ASSERT_FALSE(parsed) << r.name;
        EXPECT_NE(parsed.error().find(r.field), std::string::npos) << r.name << ": " << parsed.error();
    }
    EXPECT_TRUE(parse_format_digest(conforming_digest()));
}

TEST(format_packs, each_shipped_regulation_passes_a_document_set_as_it_asks) {
    const auto regulations = read_format_regulations(testing::shipped_pack().pack);
    ASSERT_GE(regulations.size(), 3u);
    for (const auto& [id, regulation] : regulations) {
        // Every property the regulation names, set as it asks, on a paragraph of each role it covers.
        const format_families families(testing::shipped_pack().pack.files.at("formats/" + id + ".json"), id);
        document probe = doc_of(thesis);
        json digest = conforming_digest();
        for (std::size_t k = 0; k < thesis.size(); ++k) {
            const auto rule = regulation.roles.find(probe.roles[k]);
            if (rule == regulation.roles.end()) continue;
            const auto& r = rule->second;
            json changes = json::object();
            if (r.east_asia_font) changes["eastAsiaFont"] = *r.east_asia_font;
            if (r.ascii_font) changes["asciiFont"] = *r.ascii_font;
            if (r.size_pt) changes["sizePt"] = *r.size_pt;
            if (r.bold) changes["bold"] = *r.bold;
            if (r.align) changes["align"] = *r.align;
            if (r.first_line_chars) changes["firstLineChars"] = *r.first_line_chars;
            if (r.line) changes["line"] = {{"rule", r.line->rule}, {"value", r.line->value}};
            if (r.before_pt) changes["beforePt"] = *r.before_pt;
            if (r.after_pt) changes["afterPt"] = *r.after_pt;
            if (r.before_lines) changes["beforeLines"] = *r.before_lines;
            if (r.after_lines) changes["afterLines"] = *r.after_lines;
            restyle(digest, k, changes);
        }
        auto& section = digest["sections"][0];
        if (regulation.paper) {
            section["pageWidthMm"] = regulation.paper->width_mm;
            section["pageHeightMm"] = regulation.paper->height_mm;
        }
        if (regulation.margins) {
            const auto& m = *regulation.margins;
            for (auto [key, value] : {std::pair{"top", m.top}, std::pair{"bottom", m.bottom}, std::pair{"left", m.left},
                                      std::pair{"right", m.right}, std::pair{"header", m.header},
                                      std::pair{"footer", m.footer}, std::pair{"gutter", m.gutter}})
                if (value) section["marginsMm"][key] = *value;
        }
        if (regulation.header) section["header"] = regulation.header->texts.front();
        auto parsed = *parse_format_digest(digest);
        document doc = doc_of(thesis);
        attach_format(doc, parsed);
        const auto out = families.run(doc, id);
        EXPECT_TRUE(out.findings.empty()) << id << ":\n" << described(out);
        EXPECT_FALSE(regulation.regulation.empty());
        for (const auto& [role, rule] : regulation.roles) EXPECT_FALSE(rule.clause.empty()) << id;
    }
}

TEST(format_packs, a_malformed_regulation_is_refused_naming_its_file_and_field) {
    struct row {
        const char* name;
        std::function<void(json&)> spoil;
        const char* part;
    };
    const std::vector<row> table = {
        {"a rule without its clause", [](json& s) { s["roles"]["body"].erase("clause"); }, "roles.body"},
        {"a size in words", [](json& s) { s["roles"]["caption"]["sizePt"] = "五号"; }, "roles.caption.sizePt"},
        {"an unknown role",
         [](json& s) {
             s["roles"]["footnote"] = {{"clause", "第 1 条"}};
         },
         "roles.footnote"},
        {"an unknown line rule", [](json& s) { s["roles"]["body"]["line"]["rule"] = "double"; },
         "roles.body.line.rule"},
        {"spacing given twice", [](json& s) { s["roles"]["body"]["beforeLines"] = 0; }, "roles.body"},
        {"margins without a clause", [](json& s) { s["page"]["margins"].erase("clause"); }, "page.margins"},
        {"no regulation name", [](json& s) { s.erase("regulation"); }, "regulation"},
        {"a negative tolerance",
         [](json& s) {
             s["tolerance"] = {{"sizePt", -1}};
         },
         "tolerance.sizePt"},
    };
    for (const auto& r : table) {
        json spoiled = regulation;
        r.spoil(spoiled);
        try {
            format_families families(spoiled);
            ADD_FAILURE() << r.name << " was accepted";
        } catch (const pack_error& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find("formats/format-test.json"), std::string::npos) << r.name << ": " << message;
            EXPECT_NE(message.find(r.part), std::string::npos) << r.name << ": " << message;
        }
    }
}

TEST(format_packs, a_format_pack_holds_only_its_own_regulation) {
    const json good = {{"kind", "format"},
                       {"id", "format-test"},
                       {"version", "1.0.0"},
                       {"name", "测试大学格式"},
                       {"files", {{"formats/format-test.json", regulation}}}};
    EXPECT_TRUE(parse_asset_pack(good.dump(), "format-test/1.0.0.json"));
    json other_file = good;
    other_file["files"]["rules/format.json"] = json::object();
    json wrong_name = good;
    wrong_name["files"] = {{"formats/format-other.json", regulation}};
    json smuggled = good;
    smuggled["kind"] = "kb";
    for (const auto& bad : {other_file, wrong_name, smuggled}) {
        const auto parsed = parse_asset_pack(bad.dump(), "format-test/1.0.0.json");
        ASSERT_FALSE(parsed) << bad.dump();
        EXPECT_NE(parsed.error().find("format-test/1.0.0.json"), std::string::npos) << parsed.error();
    }
}

TEST(format_words, sizes_speak_zihao_and_spacing_speaks_words) {
    EXPECT_EQ(size_words(12), "小四号");
    EXPECT_EQ(size_words(10.5), "五号");
    EXPECT_EQ(size_words(42), "初号");
    EXPECT_EQ(size_words(11), "11 磅");
    EXPECT_EQ(line_words({"auto", 1}), "单倍行距");
    EXPECT_EQ(line_words({"auto", 1.5}), "1.5 倍行距");
    EXPECT_EQ(line_words({"exact", 20}), "固定值 20 磅");
    EXPECT_EQ(line_words({"atLeast", 12}), "最小值 12 磅");
}

}  // namespace
}  // namespace review
