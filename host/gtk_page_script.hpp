#pragma once

// Running a script in the GTK backend's web view, for the window itself and
// for anything else that drives the same view.

#include <webkit2/webkit2.h>

#include <expected>
#include <functional>
#include <string>

namespace duskfern {

using page_script_done = std::function<void(std::expected<std::string, std::string>)>;

/// Runs function_body as the body of an async function in view's page; done receives its
/// (awaited) return value as JSON text, or an error. Once cancel is cancelled, done is never
/// called (whatever it holds may be gone). Defined with the window (gtk_window.cpp).
void run_page_function(WebKitWebView* view, GCancellable* cancel, const std::string& function_body,
                       page_script_done done);

}  // namespace duskfern
