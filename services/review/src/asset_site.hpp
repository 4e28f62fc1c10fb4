#pragma once
// The asset service: a folder of packs published over HTTP.
//   <root>/client.json                   the latest client release (written by the publisher)
//   <root>/packs/<id>/<version>.json     the packs (asset_pack.hpp)
//   <root>/manifest-<channel>.json       written by index_asset_folder
//   <root>/health.json                   written by index_asset_folder
// Served as
//   GET /v1/health                       health.json
//   GET /v1/client/latest                client.json
//   GET /v1/assets/manifest?channel=C    manifest-C.json
//   GET /v1/assets/{id}/{version}        packs/{id}/{version}.json
// so any web server that maps these paths serves the same folder.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "api.hpp"

namespace review {

struct index_summary {
    std::size_t packs = 0;
    std::vector<std::string> channels;  // with a manifest written for each
};

/// Writes a manifest per channel ("stable", "beta" and any a pack names) and
/// the health answer. A channel offers its own packs and the stable ones, the
/// newest version of each id. `at` is the manifest's time, ISO 8601.
std::expected<index_summary, std::string> index_asset_folder(const std::filesystem::path& root, std::string_view at);

/// The local time as "YYYY-MM-DDTHH:MM:SS+hh:mm".
std::string local_iso_time();

class asset_site {
public:
    /// With a non-empty token every request but a preflight must carry "Authorization: Bearer {token}".
    asset_site(std::filesystem::path root, std::string token);
    http_response handle(const http_request& request) const;
    /// The refusal a request earns from its head alone (a missing or wrong
    /// token), so its body, if any, is never read; nullopt to go on.
    std::optional<http_response> admit(const http_request& head) const;

private:
    http_response file_answer(const std::filesystem::path& file, std::string_view missing) const;

    std::filesystem::path m_root;
    std::string m_token;
};

}  // namespace review
