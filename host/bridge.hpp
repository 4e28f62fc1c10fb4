#pragma once

// The host bridge as request → response, free of any toolkit. A backend hands
// it each request the page makes under /_host/ (policy.hpp lists the routes)
// and sends back the answer it gets; what the bridge needs of the platform
// beyond the secret store is the narrow bridge_platform below.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "page_inbox.hpp"
#include "policy.hpp"
#include "review_service.hpp"
#include "secret_store.hpp"

namespace duskfern {

/// The most a request body may carry (a token, a file name, a path); a backend reads no more.
inline constexpr std::size_t bridge_body_limit = 64 * 1024;

struct bridge_call {
    std::string method = "GET";
    std::string path;
    std::string origin;    ///< the Origin header, empty when absent
    std::string referrer;  ///< the Referer header, empty when absent
    /// The body, or nullopt when it was longer than bridge_body_limit.
    std::optional<std::string> body = std::string();
};

struct bridge_answer {
    int status = 200;
    std::string content_type = "text/plain; charset=utf-8";
    std::string text;
    /// When set, the body is this file's bytes (a dropped file); a file the
    /// backend cannot open is answered 404 instead.
    std::optional<std::filesystem::path> file;
};

/// What the bridge asks of the platform.
class bridge_platform {
public:
    virtual ~bridge_platform() = default;
    /// The user's download folder.
    virtual std::filesystem::path download_dir() = 0;
    /// Starts printing the page to a PDF file at target; false when it cannot
    /// start. done(true) when the engine reports the job finished without failing.
    virtual bool print_pdf(const std::filesystem::path& target, std::function<void(bool)> done) = 0;
    /// Opens a file in the system's viewer; false when it could not.
    virtual bool open_file(const std::filesystem::path& file) = 0;
    /// Starts again the review service the app gave up on; false when it was not given up on.
    virtual bool restart_review_service() = 0;
    /// The review service the app uses now and its credential; nullopt while there is none.
    virtual std::optional<review_service_address> review_service() = 0;
};

class host_bridge {
public:
    using clock = std::chrono::steady_clock;
    using respond = std::function<void(bridge_answer)>;

    host_bridge(secret_store& secrets, bridge_platform& platform, page_inbox& inbox, drop_registry& drops)
        : m_secrets(secrets), m_platform(platform), m_inbox(inbox), m_drops(drops) {}

    /// Answers one request, now or later (the secret store and printing complete
    /// on the main loop); done is called exactly once.
    void handle(const bridge_call& call, clock::time_point now, respond done);

private:
    void secret_get(respond done);
    void secret_put(const std::optional<std::string>& body, respond done);
    void secret_delete(respond done);
    void report_pdf(const std::optional<std::string>& body, const respond& done);
    void finish_report(const std::filesystem::path& target, bool printed, const respond& done);
    bridge_answer open_file(const std::optional<std::string>& body);

    secret_store& m_secrets;
    bridge_platform& m_platform;
    page_inbox& m_inbox;
    drop_registry& m_drops;
    made_files m_made;
    bool m_printing = false;
};

}  // namespace duskfern
