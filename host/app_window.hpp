#pragma once

// The one platform seam: a backend opens the window described by the
// configuration, serves the store to its web engine and runs until the window
// closes. One backend per file (gtk_window.cpp; a Win32/WebView2 one later).

#include <expected>
#include <functional>
#include <string>

#include "config.hpp"
#include "review_service.hpp"

namespace duskfern {

/// What a running window offers to the run around it (app_session.hpp).
class window_handle {
public:
    virtual ~window_handle() = default;
    virtual void close() = 0;
    virtual void present() = 0;
    /// Offers the page a file to analyse on the new-review page (read once
    /// through the bridge); a file that cannot be read is reported instead.
    virtual void open_document(const std::string& path) = 0;
    /// Hands the page a message (page_inbox.hpp).
    virtual void post_message(std::string message_json) = 0;
};

/// Hands an address to the system's browser; false when nothing took it. Each backend has its own.
bool open_in_system_browser(const std::string& uri);

struct run_hooks {
    /// Called once, when the window exists and its page starts loading.
    std::function<void(window_handle&)> on_created;
    /// Where the web links the user follows go (the window has checked them first); false when
    /// nothing took the address, and the page then offers it to be opened by hand. Unset, nothing does.
    std::function<bool(const std::string&)> open_in_browser;
    /// Starts again the review service the app gave up on (the page's "重试"); false when it
    /// was not given up on. Unset, there is no service to start.
    std::function<bool()> restart_review_service;
    /// Where the page reaches the review service and the credential it sends; unset or
    /// nullopt while there is none.
    std::function<std::optional<review_service_address>()> review_service;
};

/// Opens the window and runs its event loop until it is closed.
std::expected<void, std::string> run_app(const app_config& config, const run_hooks& hooks = {});

}  // namespace duskfern
