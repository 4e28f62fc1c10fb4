#include "request_notices.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace review {

namespace {

// The checks this service performs, by the names the app offers; each maps to a report of the rules.
constexpr std::array<std::string_view, 3> performed_checks = {"水平评估", "结构润色", "参考文献审查"};

std::string joined(const std::vector<std::string>& items) {
    std::string out;
    for (const auto& item : items) {
        if (!out.empty()) out += "、";
        out += item;
    }
    return out;
}

bool has_term_groups(const rule_pack& pack, std::string_view discipline) {
    const auto files = pack.files_under("disciplines/");
    return std::any_of(files.begin(), files.end(), [&](const nlohmann::json* file) {
        const auto it = file->find("discipline");
        return it != file->end() && it->is_string() && it->get_ref<const std::string&>() == discipline;
    });
}

}  // namespace

std::string review_discipline(const review_config& cfg) {
    return cfg.discipline_name.empty() ? cfg.discipline : cfg.discipline_name;
}

std::vector<std::string> request_notices(const review_config& cfg, const rule_pack& pack) {
    std::vector<std::string> notices;
    if (cfg.discipline_name.empty()) {
        notices.push_back("请求未指明学科，术语一致性只按通用术语组检查");
    } else if (!has_term_groups(pack, cfg.discipline_name)) {
        notices.push_back("未收录学科「" + cfg.discipline_name + "」的术语组，术语一致性只按通用术语组检查");
    }
    if (!cfg.knowledge_bases.empty()) {
        notices.push_back("未做知识库比对（" + joined(cfg.knowledge_bases) + "）：本机评审只审读论文本身");
    }
    std::vector<std::string> skipped;
    for (const auto& check : cfg.checks)
        if (std::find(performed_checks.begin(), performed_checks.end(), check) == performed_checks.end())
            skipped.push_back(check);
    if (!skipped.empty()) notices.push_back("未检查：" + joined(skipped) + "（本机评审服务不提供这些检测）");
    return notices;
}

}  // namespace review
