#pragma once
// Reading a rule family's data files. A family checks its data when it is
// built, so a mistake in a pack stops the service at start, naming the file.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "rule_pack.hpp"

namespace review {

/// A string field of a JSON object, or empty when it is missing or not a string.
inline std::string optional_text(const nlohmann::json& obj, const char* key) {
    if (!obj.is_object()) return {};
    const auto it = obj.find(key);
    return it != obj.end() && it->is_string() ? it->get<std::string>() : std::string();
}

/// A non-empty array of non-empty strings, or pack_error naming `file` and `key`.
inline std::vector<std::string> required_strings(const nlohmann::json& obj, const char* key, std::string_view file) {
    const auto it = obj.find(key);
    if (it == obj.end() || !it->is_array() || it->empty()) throw pack_error(std::string(file) + " 缺少非空数组 " + key);
    std::vector<std::string> out;
    for (const auto& item : *it) {
        if (!item.is_string() || item.get<std::string>().empty())
            throw pack_error(std::string(file) + " 的 " + key + " 含有空项或非字符串");
        out.push_back(item.get<std::string>());
    }
    return out;
}

}  // namespace review
