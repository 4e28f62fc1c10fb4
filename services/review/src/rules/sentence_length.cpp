// Sentences too long for academic Chinese: more than the pack's limit of
// reading units between two sentence ends, in sentences written mainly in
// Chinese. A unit is what a reader reads: a Chinese character, or a whole
// Latin word or number. Headings, captions, keyword lines and the reference
// list are not prose and are not measured; a label ("摘要：", "结果：") is not
// part of the sentence it introduces.
#include <re2/re2.h>

#include <algorithm>

#include "../rule_pack.hpp"

namespace review {

namespace {

// Lines of the front matter that list terms rather than say something.
const RE2& listing_line() {
    static const RE2 re(
        R"(^\s*(?:关键词|关键字|主题词|[Kk]ey\s*[Ww]ords?|中图分类号|文献标识码|文章编号|DOI)\s*[：:])");
    return re;
}

// The label of a structured abstract's part: "目的：", "结果 ", "【方法】".
const RE2& part_label() {
    static const RE2 re(
        R"(^(\s*(?:[【\[]\s*)?(?:目的|方法|结果|结论|背景|目标|对象|意义|讨论|材料与方法)\s*(?:[】\]]\s*|[：:]\s*|\s+)))");
    return re;
}

bool starts_with_any(std::string_view text, std::initializer_list<std::string_view> words) {
    return std::any_of(words.begin(), words.end(), [&](std::string_view w) { return text.starts_with(w); });
}

// Words that open a clause leaning on another: a purpose, cause, condition,
// concession, means or setting (为了…，如果…，在…的基础上，).
const std::initializer_list<std::string_view> subordinate = {
    "为了", "为使", "为",   "由于", "因为", "如果", "若",   "假如", "只有", "只要", "除非", "虽然",   "虽",   "尽管",
    "即使", "即便", "随着", "通过", "基于", "鉴于", "针对", "在",   "当",   "无论", "不论", "不管",   "既然", "一旦",
    "倘若", "与其", "凭借", "依据", "根据", "按照", "对于", "关于", "作为", "面对", "从",   "相对于", "相比"};
// A sentence that opens with its verb has no subject of its own to lend the second part.
const std::initializer_list<std::string_view> subjectless = {
    "还",   "并",   "又",     "也",   "再",     "首先", "然后", "最后", "进而", "从而", "分别", "深入", "系统", "重点",
    "详细", "初步", "进一步", "分析", "研究了", "探讨", "介绍", "提出", "建立", "设计", "构建", "采用", "利用", "运用",
    "应用", "结合", "阐述",   "论述", "讨论",   "总结", "考察", "梳理", "比较", "揭示", "给出", "描述", "对"};
// Pronouns, demonstratives and collective nouns that name a clause's own subject.
const std::initializer_list<std::string_view> own_subject = {
    "这",   "该",   "此",   "其",   "它",   "他",   "她",   "本文", "本研究", "本书", "本章",
    "笔者", "作者", "我们", "我国", "二者", "两者", "前者", "后者", "双方",   "学界", "人们"};
// Words that look like a subject but open something else.
const std::initializer_list<std::string_view> not_a_subject = {"其中", "其次", "其实", "此外", "此后", "这样", "这里"};
// The writer as subject: a chain of the writer's actions shares that subject throughout.
const std::initializer_list<std::string_view> writer = {"本文", "该文", "本研究", "该研究", "笔者", "作者",
                                                        "文章", "论文", "我们",   "本章",   "本书"};
// Openings of a clause whose subject is left out: a verb, a preposition or an adverb.
const std::initializer_list<std::string_view> verb_first = {
    "将",   "把",   "以",   "用",   "从",   "经",   "通过", "使用", "根据", "依据", "按照", "针对", "基于", "借助",
    "围绕", "选择", "选取", "收集", "测定", "检测", "观察", "研究", "计算", "测量", "模拟", "评价", "评估", "验证",
    "证明", "说明", "获得", "得到", "获取", "取得", "确定", "明确", "发现", "实现", "开发", "完成", "进行", "即",
    "如",   "使",   "让",   "令",   "旨在", "试图", "认为", "指出", "强调", "主张", "都",   "均",   "就",   "才",
    "便",   "已",   "曾",   "会",   "可",   "能",   "应",   "要",   "没",   "仍",   "更",   "最",   "很",   "较",
    "且",   "则",   "却",   "亦",   "皆",   "需",   "须",   "得以", "加以", "予以"};
// Connectives that may open a sentence of its own ("但这…", "同时，…").
const std::initializer_list<std::string_view> connectives = {"但是", "但",   "然而", "而且", "而",       "因此",
                                                             "所以", "因而", "同时", "此外", "另外",     "其次",
                                                             "然后", "最后", "再次", "并且", "另一方面", "相反"};
// Words that introduce examples or a part of what the clause before named.
const std::initializer_list<std::string_view> examples = {"如", "例如", "比如", "譬如", "即", "包括", "像", "其中"};

bool is_opening(char32_t cp) {
    return cp == U'（' || cp == U'(' || cp == U'“' || cp == U'《' || cp == U'「' || cp == U'【';
}
bool is_closing(char32_t cp) {
    return cp == U'）' || cp == U')' || cp == U'”' || cp == U'》' || cp == U'」' || cp == U'】';
}

/// The clauses of a text: its parts between the commas outside quotes and brackets.
std::vector<std::string> clauses_of(std::string_view text) {
    const auto cps = decode_utf8(text);
    std::vector<std::string> out;
    std::u32string current;
    int depth = 0;
    for (const auto cp : cps) {
        if (is_opening(cp)) ++depth;
        if (is_closing(cp) && depth > 0) --depth;
        if (cp == U'，' && depth == 0) {
            out.push_back(encode_utf8(current));
            current.clear();
        } else {
            current.push_back(cp);
        }
    }
    out.push_back(encode_utf8(current));
    return out;
}

/// The text without the connective it opens with ("但是，" "同时" …).
std::string_view after_connective(std::string_view text) {
    // Longest first, so "但是" is not read as "但".
    std::string_view best;
    for (const auto word : connectives)
        if (text.starts_with(word) && word.size() > best.size()) best = word;
    text.remove_prefix(best.size());
    if (!best.empty() && text.starts_with("，")) text.remove_prefix(std::string_view("，").size());
    return text;
}

/// A clause that sets the scene for the clause after it: a subordinate opener,
/// or a setting of place, time or condition ("冻融条件下", "治疗后", "在…中").
bool is_frame(std::string_view clause) {
    static const RE2 setting(R"((?:下|中|时|后|上|前|内|外|来看|而言|来说|看来|方面|期间|以来|之间)$)");
    return starts_with_any(clause, subordinate) || RE2::PartialMatch(clause, setting);
}

/// Whether a clause opens with its own frame of report ("…分析表明，").
bool reports_on_its_own(std::string_view text) {
    static const RE2 report(R"((?:表明|显示|发现|证实|指出)$)");
    const auto parts = clauses_of(text);
    return parts.size() > 1 && RE2::PartialMatch(parts.front(), report);
}

/// Two parts opening alike ("模型组…；模型组…", "在教化帝王方面，…；在教化士大夫方面，…")
/// are parallel sentences, each with the subject or setting it opens with.
bool parallel(std::string_view head, std::string_view tail) {
    tail = after_connective(tail);
    const auto h = decode_utf8(head), t = decode_utf8(tail);
    return h.size() >= 2 && t.size() >= 2 && h[0] == t[0] && h[1] == t[1] && !starts_with_any(head, verb_first) &&
           !starts_with_any(head, subjectless) && !starts_with_any(head, connectives);
}

/// Whether a part of a sentence names its own subject: a pronoun or
/// demonstrative, a frame of report, a parallel opening, or a noun phrase
/// before its predicate, after any short frame of setting. A clause that opens
/// with a verb, a preposition or an adverb has left its subject out.
bool names_subject(std::string_view part, std::string_view head = {}) {
    const auto text = after_connective(part);
    if (starts_with_any(text, own_subject) && !starts_with_any(text, not_a_subject)) return true;
    if (!head.empty() && parallel(head, part)) return true;
    if (reports_on_its_own(text)) return true;
    const auto parts = clauses_of(text);
    std::size_t k = 0;
    while (k + 1 < parts.size() && is_frame(parts[k]) && char_count(parts[k]) <= 15) ++k;
    const std::string_view main = parts[k];
    static const RE2 verb_and_le(R"(^\p{Han}{1,2}了)");
    // 对照组, 对象 are nouns, not the preposition 对.
    const bool noun = starts_with_any(main, {"对照", "对象", "对策"});
    if (!noun && (starts_with_any(main, verb_first) || starts_with_any(main, subjectless) ||
                  starts_with_any(main, subordinate) || RE2::PartialMatch(main, verb_and_le)))
        return false;
    if (main.starts_with("不") && !starts_with_any(main, {"不同", "不少"})) return false;
    static const RE2 noun_then_predicate(
        R"(^[^，、：；]{2,24}?(?:是|为|在|与|和|同|对|可以|能|会|将|已|均|都|也|亦|不|无|未|有|具有|存在|呈|较|更|明显|显著|高于|低于|大于|小于|等于|随|由|主要|分别|仍|则|就|需|应|得到|表现|出现|达|增加|降低|提高|减少|下降|上升|属于|成为|取决于|受|逐渐|开始|被|却|还|又|使|让|能够|已经|基本|普遍|往往|通常))");
    return RE2::PartialMatch(main, noun_then_predicate);
}

// A list: numbered items, or a verb that announces parts ("分为", "包括").
const RE2& enumeration() {
    static const RE2 re(
        R"((?:一是|二是|三是|其一|其二|第一|第二|首先|其次|①|②|[（(]\d+[）)]|(?:^|[；，。：])\d[)）、.]|分为|分成|包括|包含|如下|以下|分别为|分别是))");
    return re;
}

class long_sentences final : public rule_family {
public:
    explicit long_sentences(const rule_pack& pack)
        : m_rule(pack.rule("sentence-length")), m_limit(pack.file("lexicon/sentence.json").value("maxUnits", 80)) {
        if (m_limit < 20) throw pack_error("lexicon/sentence.json 的 maxUnits 过小");
    }

    rule_output check(const document& doc, const review_context&) const override {
        static const RE2 caption(R"(^\s*[图表]\s*\d)");
        rule_output out;
        for (std::size_t p = 0; p < doc.body_end; ++p) {
            const auto& text = doc.paragraphs[p].text;
            if (!doc.is_body_text(p) || RE2::PartialMatch(text, caption)) continue;
            const auto label = abstract_label_length(text);
            for (const auto& s : doc.sentences[p]) {
                auto body = std::string_view(s.text);
                if (s.offset < label) body.remove_prefix(std::min(body.size(), label - s.offset));
                if (RE2::PartialMatch(body, listing_line())) continue;
                if (re2::StringPiece part; RE2::PartialMatch(body, part_label(), &part))
                    body.remove_prefix(part.size());
                const auto length = reading_length(body);
                // The limit is one of academic Chinese; an English or Japanese
                // passage (an abstract, a quotation) is measured by other norms.
                if (length <= m_limit || !mainly_chinese(decode_utf8(body))) continue;
                const auto quote = trim(body);
                out.findings.push_back({
                    .rule = &m_rule,
                    .paragraph = p,
                    .quote = quote,
                    .title = fill(m_rule.title, {{"length", std::to_string(length)}}),
                    .advice =
                        fill(m_rule.advice, {{"length", std::to_string(length)}, {"limit", std::to_string(m_limit)}}),
                    .rewrite = rewrite_of(quote),
                });
            }
        }
        return out;
    }

private:
    // The first sound split: at a comma before a pronoun, at a "；" between two
    // whole clauses, or at a comma before a connective that opens a whole clause.
    std::optional<std::string> rewrite_of(const std::string& quote) const {
        if (auto split = split_at_comma(quote)) return split;
        if (auto split = split_at_semicolon(quote)) return split;
        return split_before_connective(quote);
    }

    bool fits(std::string_view head, std::string_view tail) const {
        const auto h = reading_length(head), t = reading_length(tail);
        return h <= m_limit && t <= m_limit && h >= 10 && t >= 10;
    }

    // Splits at the "；" nearest the middle where it joins two whole clauses,
    // each naming its subject, and nothing on the left reaches across it: no
    // colon or reporting verb whose object is the whole list ("结果表明，A；B"),
    // no numbered or announced list ("一是…；二是…", "分为A；B"), no example
    // ("如…；…") and no frame of setting that the right part still leans on
    // ("相同电流密度下，A；B"), unless that part has its own. A chain of the
    // writer's actions ("该文概述…；清理…") shares its subject and is not split.
    std::optional<std::string> split_at_semicolon(const std::string& quote) const {
        static const RE2 reporting(R"((?:表明|显示|发现|证实|指出|认为|证明))");
        const auto cps = decode_utf8(quote);
        std::vector<std::size_t> semicolons;
        int depth = 0;
        for (std::size_t k = 0; k < cps.size(); ++k) {
            if (is_opening(cps[k])) ++depth;
            if (is_closing(cps[k]) && depth > 0) --depth;
            if (depth == 0 && (cps[k] == U'：' || cps[k] == U':')) return std::nullopt;
            if (depth == 0 && cps[k] == U'；') semicolons.push_back(k);
        }
        if (semicolons.empty() || RE2::PartialMatch(quote, enumeration()) || starts_with_any(quote, subjectless))
            return std::nullopt;
        const std::size_t middle = cps.size() / 2;
        auto distance = [&](std::size_t k) { return k > middle ? k - middle : middle - k; };
        std::sort(semicolons.begin(), semicolons.end(), [&](auto a, auto b) { return distance(a) < distance(b); });
        for (const auto k : semicolons) {
            const auto head = encode_utf8(std::u32string_view(cps).substr(0, k));
            const auto tail = trim(encode_utf8(std::u32string_view(cps).substr(k + 1)));
            if (!fits(head, tail)) continue;
            const auto head_clauses = clauses_of(head);
            const bool tail_framed = reports_on_its_own(tail) || is_frame(clauses_of(tail).front());
            if (RE2::PartialMatch(head, reporting) && !reports_on_its_own(tail)) continue;
            if (head_clauses.size() > 1 && is_frame(head_clauses.front()) && !parallel(head, tail) && !tail_framed)
                continue;
            if (head_clauses.size() > 1 &&
                (starts_with_any(head_clauses.back(), subordinate) || starts_with_any(head_clauses.back(), examples)))
                continue;
            // "A，其中B；C": C may be the next part of what 其中 began.
            const auto own_clauses = clauses_of(after_connective(head));
            if (std::any_of(own_clauses.begin() + 1, own_clauses.end(),
                            [](const auto& c) { return std::string_view(c).starts_with("其中"); }))
                continue;
            if (starts_with_any(head, writer) && !starts_with_any(tail, own_subject)) continue;
            if (!names_subject(head) || !names_subject(tail, head)) continue;
            return head + "。" + tail;
        }
        return std::nullopt;
    }

    // Splits at a "，" before 但, 而, 因此, 同时 … where what follows is a whole
    // clause with its own subject ("…，但其文本解读却…" → "…。但其文本解读却…")
    // and the part before is a whole sentence leaning on no subordinate clause,
    // frame of setting, reporting verb or list.
    std::optional<std::string> split_before_connective(const std::string& quote) const {
        static const std::initializer_list<std::string_view> openers = {"但是", "但",   "然而", "而",
                                                                        "因此", "因而", "所以", "同时"};
        static const RE2 reporting(R"((?:表明|显示|发现|证实|指出|认为|证明))");
        static const RE2 waiting(
            R"((?:表明|显示|发现|证实|证明|认为|指出|说明|可见|知道|看出|得出|因此|所以|因而|相比|而言|来说|来看|看来|之外|以外|时|之后|以后|之前|以前)$)");
        if (quote.find("；") != std::string::npos || starts_with_any(quote, subjectless) ||
            RE2::PartialMatch(quote, enumeration()))
            return std::nullopt;
        const auto cps = decode_utf8(quote);
        std::vector<std::size_t> commas;
        int depth = 0;
        for (std::size_t k = 0; k < cps.size(); ++k) {
            if (is_opening(cps[k])) ++depth;
            if (is_closing(cps[k]) && depth > 0) --depth;
            if (depth == 0 && (cps[k] == U'：' || cps[k] == U':')) break;
            if (depth == 0 && cps[k] == U'，') commas.push_back(k);
        }
        const std::size_t middle = cps.size() / 2;
        auto distance = [&](std::size_t k) { return k > middle ? k - middle : middle - k; };
        std::sort(commas.begin(), commas.end(), [&](auto a, auto b) { return distance(a) < distance(b); });
        for (const auto k : commas) {
            const auto head = encode_utf8(std::u32string_view(cps).substr(0, k));
            const auto tail = encode_utf8(std::u32string_view(cps).substr(k + 1));
            if (!starts_with_any(tail, openers) || !fits(head, tail)) continue;
            const auto head_clauses = clauses_of(head);
            const bool leaning = std::any_of(head_clauses.begin(), head_clauses.end(),
                                             [](const auto& c) { return starts_with_any(c, subordinate); });
            const bool listing = std::any_of(head_clauses.begin() + 1, head_clauses.end(),
                                             [](const auto& c) { return starts_with_any(c, examples); });
            if (leaning || listing || (head_clauses.size() > 1 && is_frame(head_clauses.front())) ||
                RE2::PartialMatch(head_clauses.back(), waiting))
                continue;
            if (RE2::PartialMatch(head, reporting) && !reports_on_its_own(after_connective(tail))) continue;
            const auto rest = after_connective(tail);
            if (starts_with_any(head, writer) && !starts_with_any(rest, own_subject)) continue;
            // Items of one 、-list on both sides of the comma are one list.
            if (head_clauses.back().find("、") != std::string::npos &&
                clauses_of(rest).front().find("、") != std::string::npos)
                continue;
            if (!names_subject(head) || !names_subject(rest)) continue;
            return head + "。" + tail;
        }
        return std::nullopt;
    }

    // Splits the sentence at the "，" nearest its middle where the split leaves
    // two whole sentences that both fit the limit; the comma becomes a full
    // stop. Chinese clauses share their subject, so a split is offered only
    // where the second part names its own: it opens with a pronoun or a
    // demonstrative (这, 该, 其, 本文, 我们 …). Never split are a list (items
    // after a colon or between "；"), a quotation or bracket (its commas are not
    // split points), and a subordinate clause (虽然…，如果…，为了…，在…的基础上，)
    // from the main clause it leans on. No rewrite when no split is sound: the
    // advice stands alone.
    std::optional<std::string> split_at_comma(const std::string& quote) const {
        static const std::initializer_list<std::string_view> connective = {
            "从而", "进而", "并",   "而",   "且",   "也", "还", "又",   "但",   "则",
            "就",   "才",   "再",   "或",   "及",   "和", "与", "因此", "所以", "因而",
            "然后", "同时", "最后", "最终", "首先", "以", "即", "使",   "对",   "将"};
        if (quote.find("；") != std::string::npos || quote.find(';') != std::string::npos) return std::nullopt;
        if (starts_with_any(quote, subjectless)) return std::nullopt;
        const auto cps = decode_utf8(quote);
        const std::size_t middle = cps.size() / 2;
        std::vector<std::size_t> commas;
        int depth = 0;
        bool after_colon = false;
        for (std::size_t k = 1; k + 1 < cps.size(); ++k) {
            if (is_opening(cps[k])) ++depth;
            if (is_closing(cps[k]) && depth > 0) --depth;
            if (depth == 0 && (cps[k] == U'：' || cps[k] == U':')) after_colon = true;
            if (cps[k] == U'，' && depth == 0 && !after_colon) commas.push_back(k);
        }
        auto distance = [&](std::size_t k) { return k > middle ? k - middle : middle - k; };
        std::sort(commas.begin(), commas.end(), [&](auto a, auto b) { return distance(a) < distance(b); });
        for (const auto k : commas) {
            const auto head_text = encode_utf8(std::u32string_view(cps).substr(0, k));
            const auto head = head_text + "。";
            const auto tail = encode_utf8(std::u32string_view(cps).substr(k + 1));
            if (reading_length(head) > m_limit || reading_length(tail) > m_limit) continue;
            if (reading_length(head) < 8 || reading_length(tail) < 8) continue;
            // The second part names its subject: a pronoun or demonstrative, or a
            // short subject before a verb of finding ("仿真结果表明，…", "研究发现，…").
            static const RE2 reports(R"(^[^，、：“（《]{1,8}?(?:表明|显示|发现|证实|证明|认为|指出)，)");
            const bool named = starts_with_any(tail, own_subject) ||
                               (RE2::PartialMatch(tail, reports) && !starts_with_any(tail, connective));
            if (!named || starts_with_any(tail, {"其中", "其次", "其实", "此外", "此后"})) continue;
            // A subordinate clause anywhere before the split still waits for its main clause.
            bool leaning = false;
            for (std::size_t from = 0; from != std::string::npos && !leaning;) {
                leaning = starts_with_any(std::string_view(head_text).substr(from), subordinate);
                const auto comma = head_text.find("，", from);
                from = comma == std::string::npos ? comma : comma + std::string_view("，").size();
            }
            if (leaning) continue;
            // Items of one 、-list on both sides of the comma are one list.
            const auto last_clause = head_text.substr(
                head_text.rfind("，") == std::string::npos ? 0 : head_text.rfind("，") + std::string_view("，").size());
            const auto first_clause = tail.substr(0, tail.find("，"));
            if (last_clause.find("、") != std::string::npos && first_clause.find("、") != std::string::npos) continue;
            // A clause that ends waiting for what follows: a verb of finding or saying
            // whose object is the second part ("结果表明，"), "因此", or an adverbial
            // of comparison, time or viewpoint ("与…相比，", "…时，", "…来看，").
            static const RE2 waiting(
                R"((?:表明|显示|发现|证实|证明|认为|指出|说明|可见|知道|看出|得出|因此|所以|因而|相比|而言|来说|来看|看来|之外|以外|时|之后|以后|之前|以前)$)");
            if (RE2::PartialMatch(last_clause, waiting)) continue;
            return head + tail;
        }
        return std::nullopt;
    }

    const rule_info& m_rule;
    std::size_t m_limit;
};

}  // namespace

std::unique_ptr<rule_family> make_sentence_length(const rule_pack& pack) {
    return std::make_unique<long_sentences>(pack);
}

}  // namespace review
