#pragma once

// Keeping the local review service available to the page: where its
// executable is, whether what answers on its port is the service, and when
// to start it, start it again, or give up and tell the user. Free of any
// toolkit; glib_review_service.cpp runs it on the GLib main loop.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace duskfern {

inline constexpr std::uint16_t review_service_port = 8788;
/// Where the service publishes the shipped packs: the asset service address the app presets.
inline constexpr std::uint16_t asset_service_port = 8787;
inline constexpr std::string_view review_service_name = "duskfern-review";
/// Names the service executable to use instead of searching for one.
inline constexpr std::string_view review_service_variable = "DUSKFERN_REVIEW_SERVICE";

/// The places a service executable may be, as known to the running app.
struct review_service_places {
    std::optional<std::filesystem::path> from_environment;  ///< the variable's value, when set
    std::filesystem::path own_directory;                    ///< the directory of the running executable
    std::optional<std::filesystem::path> build_tree;        ///< the service this app was built beside
    std::optional<std::filesystem::path> install_prefix;    ///< the service in the configured install prefix
};

/// Where to look, in order: the variable alone when it is set (an explicit
/// choice is never silently replaced), else beside the app (an installed
/// copy), then the build tree, then the install prefix.
std::vector<std::filesystem::path> review_service_candidates(const review_service_places& places);

/// The first candidate that is executable, or the user-facing reason there is none.
std::expected<std::filesystem::path, std::string> find_review_service(
    const review_service_places& places, const std::function<bool(const std::filesystem::path&)>& is_executable);

/// What a look at a service's port found.
enum class health_answer {
    none,     ///< nothing answered (refused, closed, or no answer in time)
    service,  ///< a review service that has not shown it is this user's
    foreign,  ///< some other program holds the port
    proven,   ///< a review service that proved it holds this user's credential
};

/// Where the page reaches the review service the app uses, and the credential it sends.
struct review_service_address {
    std::string url;    ///< "http://127.0.0.1:PORT"
    std::string token;  ///< sent as "Authorization: Bearer {token}"
};

/// Reads the raw HTTP answer to `GET /v1/health`.
health_answer read_health_answer(std::string_view raw);

/// The request sent to learn whether the service answers.
std::string health_request();

/// Decides what to do with the review service over the app's life. Every
/// event returns the next thing to do; the adapter does it and reports back.
/// A service that was already there is used and left alone, but only when it
/// proves it holds this user's credential; one that cannot, or another program,
/// on the fixed port makes the app start its own on a free port instead. One the
/// app starts is started at most twice (it is started again once if it fails to
/// come up or dies), and when none can be had the user is told once.
class review_service_supervisor {
public:
    using clock = std::chrono::steady_clock;

    enum class state { idle, probing, starting, running_own, using_other, unavailable, closed };

    struct step {
        enum class kind { nothing, probe, launch, poll, stop_child } what = kind::nothing;
        std::chrono::milliseconds delay{0};
        friend bool operator==(const step&, const step&) = default;
    };

    static constexpr std::chrono::milliseconds poll_interval{50};
    static constexpr std::chrono::milliseconds ready_limit{5000};
    static constexpr int max_launches = 2;

    explicit review_service_supervisor(std::expected<std::filesystem::path, std::string> executable);

    step start();
    /// The answer to a probe or a readiness poll.
    step on_health(health_answer answer, clock::time_point now);
    /// The child was spawned at `now`.
    step on_launched(clock::time_point now);
    /// The child could not be spawned, or it ended; `reason` says why for the user.
    step on_child_gone(std::string reason);
    /// The window closed: the child, if any, is stopped and nothing is started again.
    step on_close();

    state current() const { return m_state; }
    const std::filesystem::path* executable() const { return m_executable ? &*m_executable : nullptr; }
    /// The reason the service cannot be had, handed out once.
    std::optional<std::string> take_notice();
    /// Whether the service last given up on had been running (it stopped) rather than never coming up.
    bool stopped_after_running() const { return m_stopped_after_running; }
    /// The user asks to start the service again once it was given up on: the launches start
    /// afresh. Nullopt when it was not given up on (it runs, or is being started).
    std::optional<step> retry();
    /// True once when the service answers again after the user was told it could not be had.
    bool take_recovery();
    /// Where the next launch listens: the fixed port, or 0 for a free one (the fixed port is
    /// held by something that did not prove it is this user's service).
    std::uint16_t launch_port() const { return m_free_port ? 0 : review_service_port; }

private:
    step give_up(std::string reason);
    step start_or_give_up(std::string reason_if_spent);

    std::expected<std::filesystem::path, std::string> m_executable;
    state m_state = state::idle;
    int m_launches = 0;
    bool m_child_alive = false;
    bool m_unanswered = false;  ///< the child is being stopped for not answering in time
    clock::time_point m_launched_at{};
    std::optional<std::string> m_notice;
    bool m_noticed = false;
    bool m_stopped_after_running = false;
    bool m_told = false;  ///< the user was told the service cannot be had, and not yet that it is back
    bool m_free_port = false;
};

}  // namespace duskfern
