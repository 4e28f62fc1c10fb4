#pragma once

// Decisions the web view asks the host to make, kept free of any toolkit so
// they can be tested alone: where the view may go, what it may open, how
// downloads are named, and what the bridge path prefix means.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace duskfern {

inline constexpr std::string_view app_scheme = "app";
inline constexpr std::string_view app_origin = "app://main";
inline constexpr std::string_view app_start_uri = "app://main/index.html";

/// Every response from the store carries this policy: scripts only from the
/// app's own origin, no plug-ins, while requests may still reach the loopback
/// review service and whatever address the user sets for the asset service.
inline constexpr std::string_view content_security_policy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; "
    "font-src 'self'; connect-src 'self' http: https:; object-src 'none'; base-uri 'none'; "
    "form-action 'none'; frame-ancestors 'none'; frame-src 'none'; worker-src 'none'";

/// Whether the view may load this address in its own frame.
bool navigation_allowed(std::string_view uri);

/// Whether an address may be handed to the system's browser (http and https only).
bool external_open_allowed(std::string_view uri);

/// The request path of an app-origin address ("app://main/x?y" -> "/x"), or nullopt for another origin.
std::optional<std::string> app_path(std::string_view uri);

/// A suggested download name made safe to use as one file name in the download folder.
std::string sanitize_download_name(std::string_view suggested);

/// The first of "name.ext", "name (1).ext", "name (2).ext"… that does not exist in dir.
std::filesystem::path unique_download_path(const std::filesystem::path& dir, const std::string& name,
                                           const std::function<bool(const std::filesystem::path&)>& exists);

// ---- Host bridge -------------------------------------------------------------
//
// The page reaches the host only through paths under /_host/ on its own origin:
//   GET    /_host/drop/<token>          bytes of a file the user dropped (once)
//   GET    /_host/secret/asset-token    the stored token (200) or 404
//   PUT    /_host/secret/asset-token    store the request body as the token (204)
//   DELETE /_host/secret/asset-token    forget the token (204)
//   POST   /_host/report/pdf            print the page to a new PDF named by the body (200, JSON)
//   POST   /_host/report/open           open a PDF this run made, its path the body (204)
// A secret store that cannot be reached answers 503. Nothing else is exposed.

inline constexpr std::string_view bridge_prefix = "/_host/";

struct bridge_request {
    enum class kind {
        drop,
        secret_get,
        secret_put,
        secret_delete,
        report_pdf,
        open_file,
        not_found,
        method_not_allowed
    };
    kind what;
    std::string token;  ///< for drop
};

bool is_bridge_path(std::string_view path);
bridge_request route_bridge(std::string_view method, std::string_view path);

struct dropped_file {
    std::string name;
    std::uint64_t size;
    std::string url;
};

/// Remembers files the user dropped on the window under unguessable one-time tokens.
class drop_registry {
public:
    /// Registers a file and returns the app-origin address that serves it once.
    std::string add(std::filesystem::path file);
    /// The file for a token; the token is spent.
    std::optional<std::filesystem::path> take(const std::string& token);

private:
    std::vector<std::pair<std::string, std::filesystem::path>> m_pending;
};

/// The file name a report request asks for, made safe; an error text for the user when
/// the request names no PDF.
std::expected<std::string, std::string> report_pdf_name(std::string_view body);

/// The number of pages in a PDF file's bytes (its page objects); 0 when there are none.
int count_pdf_pages(std::string_view pdf);

struct made_file {
    std::filesystem::path path;
    int pages;
    std::uint64_t bytes;
};

/// The JSON answer to a report request: name, folder, path, pages, bytes.
std::string made_file_json(const made_file& file);

/// The files the host made this run: only these may be opened at the page's request.
class made_files {
public:
    void add(std::filesystem::path file) { m_files.push_back(std::move(file)); }
    bool contains(const std::filesystem::path& file) const;

private:
    std::vector<std::filesystem::path> m_files;
};

/// A JSON string literal for any UTF-8 text, safe to embed in a script.
std::string json_string(std::string_view text);

/// Script that hands dropped files to the page as an "inkwren:hostdrop" event.
std::string drop_event_script(double x, double y, const std::vector<dropped_file>& files);

}  // namespace duskfern
