#pragma once

// What tests do to the app's running window beyond what the app itself does
// with it: run scripts in its page, read where the page is, size the window,
// find it on the screen and take pictures of it. Toolkit-free, like the core:
// each backend has its driver (gtk_window_driver.cpp), reaching its window
// only through the toolkit's own public widgets.

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "app_window.hpp"

namespace duskfern {

class window_driver {
public:
    virtual ~window_driver() = default;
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
    /// Closes the window the way the app closes it.
    virtual void close() = 0;
};

/// Sets hooks up so that, once the window exists, a driver takes hold of it, and on_loaded
/// runs with that driver when the page's entry document has first finished loading. Keeps any
/// on_created hook already set (it runs first). The driver returned must outlive run_app.
std::unique_ptr<window_driver> drive_window(run_hooks& hooks, std::function<void(window_driver&)> on_loaded);

}  // namespace duskfern
