#include <algorithm>

#include "../rule.hpp"

namespace review {

std::unique_ptr<rule_family> make_sentence_length(const rule_pack&);
std::unique_ptr<rule_family> make_term_consistency(const rule_pack&);
std::unique_ptr<rule_family> make_reference_entries(const rule_pack&);
std::unique_ptr<rule_family> make_citations(const rule_pack&);
std::unique_ptr<rule_family> make_captions(const rule_pack&);
std::unique_ptr<rule_family> make_causal_claims(const rule_pack&);
std::unique_ptr<rule_family> make_abstract_content(const rule_pack&);
std::unique_ptr<rule_family> make_heading_depth(const rule_pack&);
std::unique_ptr<rule_family> make_punctuation(const rule_pack&);
std::unique_ptr<rule_family> make_format_text(const rule_pack&);
std::unique_ptr<rule_family> make_format_page(const rule_pack&);

const std::vector<family_entry>& rule_families() {
    static const std::vector<family_entry> families = {
        {"检查摘要", make_abstract_content},    {"检查标题层级", make_heading_depth},
        {"检查句子长度", make_sentence_length}, {"核对术语一致", make_term_consistency},
        {"检查因果表述", make_causal_claims},   {"核对图表编号", make_captions},
        {"核对引用标注", make_citations},       {"核验参考文献著录", make_reference_entries},
        {"检查标点", make_punctuation},         {"检查段落格式", make_format_text},
        {"检查页面设置", make_format_page},
    };
    return families;
}

std::string_view severity_name(severity s) {
    switch (s) {
        case severity::p0:
            return "P0";
        case severity::p1:
            return "P1";
        case severity::p2:
            return "P2";
    }
    return "P2";
}

std::string fill(std::string_view tpl, std::initializer_list<std::pair<std::string_view, std::string>> values) {
    std::string out;
    out.reserve(tpl.size() + 32);
    std::size_t pos = 0;
    while (pos < tpl.size()) {
        const auto open = tpl.find('{', pos);
        if (open == std::string_view::npos) break;
        const auto close = tpl.find('}', open + 1);
        if (close == std::string_view::npos) break;
        out.append(tpl.substr(pos, open - pos));
        const auto key = tpl.substr(open + 1, close - open - 1);
        const auto* hit = std::find_if(values.begin(), values.end(), [&](const auto& kv) { return kv.first == key; });
        if (hit != values.end())
            out.append(hit->second);
        else
            out.append(tpl.substr(open, close - open + 1));
        pos = close + 1;
    }
    out.append(tpl.substr(pos));
    return out;
}

}  // namespace review
