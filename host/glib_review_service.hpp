#pragma once

// Runs the review service supervisor on the GLib main loop: probes on a worker
// thread, the service as a child process (GSubprocess) handed the app's
// credential on its standard input and recorded in the user's runtime
// directory while it runs (review_channel.hpp).

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "review_service.hpp"

namespace duskfern {

class review_service_keeper {
public:
    /// What the keeper tells the app, on the main loop.
    struct listeners {
        /// No review service can be had: the user-facing reason, and whether it had been
        /// running (it stopped) rather than never coming up. Once until a retry.
        std::function<void(const std::string& reason, bool stopped)> unavailable;
        /// The service answers again after the app was told it could not be had.
        std::function<void()> available;
    };

    review_service_keeper(std::expected<std::filesystem::path, std::string> executable, listeners tell);
    ~review_service_keeper();
    review_service_keeper(const review_service_keeper&) = delete;
    review_service_keeper& operator=(const review_service_keeper&) = delete;

    /// Looks for a running service and starts one if needed; returns at once.
    void start();
    /// Starts again a service that was given up on; false when it was not given up on.
    bool retry();
    /// Where the page reaches the service in use and the credential it sends; nullopt while
    /// there is none (starting, or given up on).
    std::optional<review_service_address> address() const;
    /// Stops the service this app started, waiting briefly for it to end.
    /// Runs the main context itself, so it works after the main loop ended.
    void stop();

private:
    struct impl;
    std::unique_ptr<impl> m_impl;
};

/// Where this executable looks for the service: the environment, its own
/// directory, and the build tree and install prefix it was built for.
std::expected<std::filesystem::path, std::string> locate_review_service();

}  // namespace duskfern
