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

/// What a running window offers to code that drives it (the functional test).
class window_handle {
public:
    virtual ~window_handle() = default;
    /// Runs function_body as the body of an async function in the page; done
    /// receives its (awaited) return value as JSON text, or an error.
    virtual void evaluate(const std::string& function_body,
                          std::function<void(std::expected<std::string, std::string>)> done) = 0;
    virtual std::string current_uri() const = 0;
    /// The window's size in logical pixels.
    virtual std::pair<int, int> size() const = 0;
    virtual void resize(int width, int height) = 0;
    /// Position of the window's content on the screen, in logical pixels.
    virtual std::pair<int, int> content_origin() const = 0;
    /// Saves what the page shows as a PNG file; done(false) on failure.
    virtual void snapshot_png(const std::string& file, std::function<void(bool)> done) = 0;
    virtual void close() = 0;
    virtual void present() = 0;
    /// Offers the page a file to analyse on the new-review page (read once
    /// through the bridge); a file that cannot be read is reported instead.
    virtual void open_document(const std::string& path) = 0;
    /// Hands the page a message (page_inbox.hpp).
    virtual void post_message(std::string message_json) = 0;
};

struct run_hooks {
    /// Called once, when the window exists and its page starts loading.
    std::function<void(window_handle&)> on_created;
    /// Called once, when the entry document has finished loading.
    std::function<void(window_handle&)> on_loaded;
    /// Receives the addresses the window would hand to the system's browser,
    /// in its place (tests count them). Unset, the browser opens them.
    std::function<void(const std::string&)> open_external;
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
