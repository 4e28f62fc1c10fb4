#pragma once

// Decisions the web view asks the host to make, kept free of any toolkit so
// they can be tested alone: where the view may go, what it may open, how
// downloads are named, and what the bridge path prefix means.

#include <chrono>
#include <cstdint>
#include <deque>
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
/// Workers only from the app's own origin: the interface script starts itself
/// again as the document analysis worker.
inline constexpr std::string_view content_security_policy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; "
    "font-src 'self'; connect-src 'self' http: https:; object-src 'none'; base-uri 'none'; "
    "form-action 'none'; frame-ancestors 'none'; frame-src 'none'; worker-src 'self'";

/// What becomes of a navigation the page starts. The app's own addresses load;
/// an object URL the page made (`blob:app://main/…`) only ever downloads, since
/// loaded as a document it would replace the interface with whatever the page
/// put in it; anything else is refused (web links go to the system's browser).
enum class navigation_verdict { load, download, refuse };
navigation_verdict decide_navigation(std::string_view uri);

/// Whether an address may be handed to the system's browser (http and https only).
bool external_open_allowed(std::string_view uri);

/// Hands the page's requests to open an address in the system's browser out
/// sparingly: one per user action (a click or key press in the window, used
/// within a second), and a few per second however fast the user acts. A page
/// that calls window.open twenty times in one click handler opens one window.
class external_open_gate {
public:
    using time_point = std::chrono::steady_clock::time_point;
    static constexpr int max_per_second = 3;
    static constexpr std::chrono::milliseconds action_lifetime{1000};

    void user_acted(time_point now);
    /// Whether an open may happen now; an allowed open uses up the action.
    bool try_open(time_point now);

private:
    std::optional<time_point> m_action;
    std::deque<time_point> m_opened;  // within the last second
};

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
//   GET    /_host/inbox                 messages held for the page (a JSON array); later
//                                       ones arrive as events (page_inbox.hpp)
//   POST   /_host/report/pdf            print the page to a new PDF named by the body (200, JSON)
//   POST   /_host/report/open           open a PDF this run made, its path the body (204)
//   GET    /_host/review-service        where the review service is and the credential to send it
//                                       ({"url", "token"}, 200), 503 while there is none
//   POST   /_host/review-service/start  start again the review service the app gave up on (202),
//                                       409 when it is running or being started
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
        review_service_start,
        review_service_address,
        inbox,
        not_found,
        method_not_allowed
    };
    kind what;
    std::string token;  ///< for drop
};

bool is_bridge_path(std::string_view path);

/// Whether a bridge request comes from the app's own page, judged by the
/// request's Origin header, or by its Referer when the engine sends no Origin
/// (same-origin GET requests). A request naming neither is refused (403).
bool bridge_caller_allowed(std::string_view origin, std::string_view referrer);
bridge_request route_bridge(std::string_view method, std::string_view path);

struct dropped_file {
    std::string name;
    std::uint64_t size;
    std::string url;
};

/// Remembers files the user dropped on the window under unguessable one-time tokens.
class drop_registry {
public:
    using clock = std::chrono::steady_clock;
    /// How long an address the page never reads stays good: the page reads a drop at once.
    static constexpr auto lifetime = std::chrono::minutes(10);
    /// Registers a file and returns the app-origin address that serves it once.
    std::string add(std::filesystem::path file, clock::time_point now);
    /// The file for a token that has not expired; the token is spent.
    std::optional<std::filesystem::path> take(const std::string& token, clock::time_point now);

private:
    struct pending {
        std::string token;
        std::filesystem::path file;
        clock::time_point expires;
    };
    void forget_expired(clock::time_point now);
    std::vector<pending> m_pending;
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
