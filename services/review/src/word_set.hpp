#pragma once
// A list of plain words looked for in one leftmost-longest pass, each hit
// reporting which word it was. Word lists are the rules' data, so a word that
// repeats or does not compile stops the pack at start, naming where it came from.
#include <re2/re2.h>

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "rule_pack.hpp"

namespace review {

class word_set {
public:
    word_set() = default;
    word_set(const std::vector<std::string>& words, const std::string& where) {
        std::string pattern;
        for (std::size_t k = 0; k < words.size(); ++k) {
            if (!m_index.emplace(words[k], k).second) throw pack_error(where + " 中「" + words[k] + "」重复");
            pattern += (pattern.empty() ? "" : "|") + RE2::QuoteMeta(words[k]);
        }
        RE2::Options options;
        options.set_longest_match(true);
        m_pattern = std::make_unique<RE2>(pattern, options);
        if (!m_pattern->ok()) throw pack_error(where + " 无法编译：" + m_pattern->error());
    }

    /// Calls `visit(index, begin, end)` for each word found in `text`, in order, without overlaps.
    template <typename Visit>
    void scan(std::string_view text, Visit&& visit) const {
        re2::StringPiece input(text.data(), text.size());
        re2::StringPiece hit;
        std::size_t pos = 0;
        while (pos < text.size() && m_pattern->Match(input, pos, text.size(), RE2::UNANCHORED, &hit, 1)) {
            const auto begin = static_cast<std::size_t>(hit.data() - text.data());
            pos = begin + hit.size();
            visit(m_index.at(std::string(hit.data(), hit.size())), begin, pos);
        }
    }

    /// The first word found in `text`, or empty.
    std::string first(std::string_view text) const {
        re2::StringPiece hit;
        if (!m_pattern->Match(re2::StringPiece(text.data(), text.size()), 0, text.size(), RE2::UNANCHORED, &hit, 1))
            return {};
        return std::string(hit.data(), hit.size());
    }

private:
    std::unique_ptr<RE2> m_pattern;
    std::unordered_map<std::string, std::size_t> m_index;
};

}  // namespace review
