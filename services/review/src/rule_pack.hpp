#pragma once
// Review assets loaded from the data directory at start:
//   <data>/<asset id>/<version>/asset.json   {"kind": "review" | "baseline", …}
//   <data>/assets/packs/<id>/<version>.json  the skill, norm and kb packs (asset_pack.hpp)
// A review ("review" asset) uses the newest version of every pack the service
// holds, shipped or installed by the user: their rules/*.json (rule
// descriptions), lexicon/*.json, disciplines/*.json and references/*.json
// together are the rule pack the rule families read.
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "asset_pack.hpp"
#include "rule.hpp"

namespace review {

/// A pack that cannot be used; start-up stops with its message.
struct pack_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct rule_pack {
    std::string id;
    std::string version;
    std::string name;
    std::map<std::string, rule_info, std::less<>> rules;
    std::map<std::string, nlohmann::json, std::less<>> files;  // "lexicon/causal.json" → content
    std::map<std::string, std::string, std::less<>> owners;    // file → the id of the pack that provides it

    /// A file as a pack's author finds it: "kb-sh 的 disciplines/shehuixue.json".
    std::string where(std::string_view path) const;
    const rule_info& rule(std::string_view rule_id) const;                          // throws pack_error
    const nlohmann::json& file(std::string_view path) const;                        // throws pack_error
    std::vector<const nlohmann::json*> files_under(std::string_view folder) const;  // "disciplines/"
};

struct band {
    double min_score = 0;
    std::string label;
};

struct baseline {
    std::string id;
    std::string version;
    std::string name;
    double weight_p0 = 4, weight_p1 = 2, weight_p2 = 0.5;
    double rule_cap = 6;                                   // most points one rule can take from a dimension
    std::map<std::string, double, std::less<>> rule_caps;  // a lower cap for a rule whose findings are mostly style
    std::map<std::string, std::vector<band>, std::less<>> bands_by_target;  // highest band first
    std::vector<band> default_bands;

    double weight(severity s) const;
    double cap_for(std::string_view rule_id) const;
    const std::vector<band>& bands_for(std::string_view target) const;
};

/// One pack a review uses, as named in its result.
struct pack_ref {
    std::string kind;
    std::string id;
    std::string version;
    std::string name;
    bool installed = false;       // from the user's folder rather than shipped with the app
    std::size_t rules = 0;        // the rules its rules/*.json describe
    std::size_t term_groups = 0;  // the term groups its term lists hold
};

/// A review pack with its rule families built.
struct loaded_pack {
    rule_pack pack;
    std::vector<std::unique_ptr<rule_family>> families;  // same order as rule_families()
    std::vector<pack_ref> components;                    // the packs whose files it joins
};

struct review_profile {
    std::string id;
    std::string version;
    std::string name;
};

/// What the app ships: review profiles, baselines and packs.
struct shipped_assets {
    std::vector<review_profile> profiles;
    std::map<std::string, baseline, std::less<>> baselines;  // key "id@version"
    std::vector<asset_pack> packs;
};

struct asset_library {
    std::map<std::string, std::unique_ptr<loaded_pack>, std::less<>> packs;  // key "id@version"
    std::map<std::string, baseline, std::less<>> baselines;                  // key "id@version"

    std::vector<pack_ref> in_use;  // the packs every review uses, by kind then id

    const loaded_pack* find_pack(std::string_view id, std::string_view version) const;
    const baseline* find_baseline(std::string_view id, std::string_view version) const;
};

/// Reads every asset under `data_dir`; throws pack_error naming the file at fault.
shipped_assets read_shipped_assets(const std::filesystem::path& data_dir);

/// Builds each review profile from the newest version of every pack, shipped
/// or installed; throws pack_error when the packs together cannot be used.
asset_library build_library(const shipped_assets& shipped, const std::vector<asset_pack>& installed);

/// The shipped assets alone.
asset_library load_assets(const std::filesystem::path& data_dir);

}  // namespace review
