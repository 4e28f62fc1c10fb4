#pragma once
// A review asset as it travels: one JSON document holding a header and the
// data files it contributes to the review.
//   {"kind": "skill" | "norm" | "kb", "id": "kb-sh", "version": "2.8.0",
//    "name": …, "notes": …, "releasedAt": "2026-11-20", "channel": "stable",
//    "files": {"disciplines/shehuixue.json": {…}, …}}
// "skill" packs carry rules and their texts, "norm" packs the GB/T 7714
// editions, "kb" packs a discipline's term lists, "format" packs one school's
// format regulation (formats/<id>.json, see format_pack.hpp). A review uses the newest
// version of every pack it holds, their files joined into one rule pack.
#include <expected>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace review {

struct asset_pack {
    std::string kind;
    std::string id;
    std::string version;
    std::string name;
    std::string notes;
    std::string released_at;
    std::string channel = "stable";
    std::map<std::string, nlohmann::json, std::less<>> files;  // "disciplines/shehuixue.json" → content
};

/// Ids are lower-case words joined by hyphens, so they are safe as a file
/// name and a URL segment; versions are dot-separated numbers.
bool valid_pack_id(std::string_view id);
bool valid_pack_version(std::string_view version);

/// Reads a pack from its bytes; `source` names it in the message of a refusal.
std::expected<asset_pack, std::string> parse_asset_pack(std::string_view bytes, std::string_view source);

/// Reads <dir>/<id>/<version>.json for every pack under `dir`; a file whose
/// header disagrees with its place is refused naming the file.
std::expected<std::vector<asset_pack>, std::string> read_pack_folder(const std::filesystem::path& dir);

/// -1, 0 or 1 as `a` is older than, the same as or newer than `b` (a missing part counts as 0).
int compare_versions(std::string_view a, std::string_view b);

/// The newest version of each id, ordered by kind (skill, norm, kb, others) then id.
std::vector<const asset_pack*> newest_packs(const std::vector<const asset_pack*>& packs);

/// SHA-256 of `bytes` as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view bytes);

/// The whole content of a file, or nothing when it cannot be read.
std::expected<std::string, std::string> read_file_bytes(const std::filesystem::path& file);
/// Writes beside the target and renames, so a reader never meets half a file; makes the folder.
std::expected<void, std::string> write_file_whole(const std::filesystem::path& file, std::string_view bytes);

}  // namespace review
