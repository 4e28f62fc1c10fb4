#pragma once
// The packs the running service reviews with: those shipped with the app and
// those the user installed, kept in the user's own folder as
// <user dir>/<id>/<version>.json. Installing or removing one builds the whole
// library anew with the same loader as at start, so a pack the reviews could
// not use is refused and nothing changes; a review that has started keeps the
// library it started with.
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "request_error.hpp"
#include "rule_pack.hpp"

namespace review {

class pack_store {
public:
    /// Reads the user's packs; when they cannot be used the shipped ones serve
    /// alone and `start_notice()` says why.
    pack_store(shipped_assets shipped, std::filesystem::path user_dir);

    std::shared_ptr<const asset_library> current() const;
    const std::string& start_notice() const { return m_start_notice; }

    /// Checks the digest of `bytes` against `sha256`, validates the pack and keeps it.
    std::expected<void, request_error> install(std::string_view id, std::string_view version, std::string_view sha256,
                                               std::string_view bytes);
    /// Removes the user's version of `id`; the shipped one, if any, serves again.
    std::expected<void, request_error> remove(std::string_view id);

    /// {"packs": [{kind, id, version, name, installed, shipped}]}: what reviews use now.
    nlohmann::json listing() const;

private:
    mutable std::mutex m_mutex;
    shipped_assets m_shipped;
    std::filesystem::path m_user_dir;
    std::vector<asset_pack> m_installed;
    std::shared_ptr<const asset_library> m_current;
    std::string m_start_notice;
};

/// $XDG_DATA_HOME/duskfern/review-packs, or ~/.local/share/duskfern/review-packs.
std::filesystem::path default_user_pack_dir();

}  // namespace review
