// The app origin on the engine: the embedded store, and the host bridge
// (bridge.hpp) adapted to WebKit's scheme requests; what the bridge asks of
// the platform (the download folder, printing, opening a file) is done here.

#include <libsoup/soup.h>

#include <chrono>
#include <system_error>

#include "gtk_app.hpp"

namespace duskfern {

namespace fs = std::filesystem;

namespace {

void respond(WebKitURISchemeRequest* request, int status, const std::string& content_type, GInputStream* body,
             gint64 length) {
    g_object_ptr<GInputStream> owned(body);
    g_object_ptr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(body, length));
    webkit_uri_scheme_response_set_status(response.get(), status, nullptr);
    webkit_uri_scheme_response_set_content_type(response.get(), content_type.c_str());
    // Setting headers replaces all of them, the content type included.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", content_type.c_str());
    soup_message_headers_append(headers, "Content-Security-Policy", std::string(content_security_policy).c_str());
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    soup_message_headers_append(headers, "Cache-Control", "no-store");
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void respond_text(WebKitURISchemeRequest* request, int status, const std::string& text,
                  const std::string& content_type) {
    auto* copy = static_cast<char*>(g_memdup2(text.data(), text.size()));
    GInputStream* body = g_memory_input_stream_new_from_data(copy, static_cast<gssize>(text.size()), g_free);
    respond(request, status, content_type, body, static_cast<gint64>(text.size()));
}

/// A file's bytes as the body, streamed; a file that cannot be opened is not found.
void respond_file(WebKitURISchemeRequest* request, const fs::path& file, const std::string& content_type) {
    g_object_ptr<GFile> gfile(g_file_new_for_path(file.c_str()));
    GFileInputStream* stream = g_file_read(gfile.get(), nullptr, nullptr);
    if (!stream) return respond_text(request, 404, "not found", "text/plain; charset=utf-8");
    std::error_code ec;
    const auto length = fs::file_size(file, ec);
    respond(request, 200, content_type, G_INPUT_STREAM(stream), ec ? -1 : static_cast<gint64>(length));
}

void send(WebKitURISchemeRequest* request, const bridge_answer& answer) {
    if (answer.file) return respond_file(request, *answer.file, answer.content_type);
    respond_text(request, answer.status, answer.text, answer.content_type);
}

std::string header(WebKitURISchemeRequest* request, const char* name) {
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    const char* value = headers ? soup_message_headers_get_one(headers, name) : nullptr;
    return value ? value : "";
}

/// The request body, up to the bridge's limit; nullopt when it is larger.
std::optional<std::string> read_body(WebKitURISchemeRequest* request) {
    GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
    if (!stream) return std::string();
    g_object_ptr<GInputStream> owned(stream);
    std::string body;
    char buffer[4096];
    for (;;) {
        const gssize n = g_input_stream_read(stream, buffer, sizeof buffer, nullptr, nullptr);
        if (n <= 0) break;
        body.append(buffer, static_cast<std::size_t>(n));
        if (body.size() > bridge_body_limit) return std::nullopt;
    }
    return body;
}

}  // namespace

void gtk_app::serve(WebKitURISchemeRequest* request) {
    const std::string path = webkit_uri_scheme_request_get_path(request);
    if (is_bridge_path(path)) return serve_bridge(request, path);
    const served_file& file = m_config.interface_store.resolve(path);
    // The store outlives the window, so the bytes are handed over without a copy.
    GInputStream* body =
        g_memory_input_stream_new_from_data(file.bytes.data(), static_cast<gssize>(file.bytes.size()), nullptr);
    respond(request, 200, std::string(file.content_type), body, static_cast<gint64>(file.bytes.size()));
}

void gtk_app::serve_bridge(WebKitURISchemeRequest* request, const std::string& path) {
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    bridge_call call{method ? method : "GET", path, header(request, "Origin"), header(request, "Referer"),
                     std::string()};
    // Only a request from the app's own page has its body read at all.
    if (bridge_caller_allowed(call.origin, call.referrer)) call.body = read_body(request);
    // The request is held until the answer comes: the secret store and printing answer later.
    g_object_ptr<WebKitURISchemeRequest> held(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)));
    m_bridge.handle(call, std::chrono::steady_clock::now(),
                    [held = std::make_shared<decltype(held)>(std::move(held))](const bridge_answer& answer) {
                        send(held->get(), answer);
                    });
}

// ---- bridge_platform --------------------------------------------------------

fs::path gtk_app::download_dir() { return user_download_dir(); }

/// Prints what the page shows (its print layout) to an A4 PDF file, without a dialog.
bool gtk_app::print_pdf(const fs::path& target, std::function<void(bool)> done) {
    g_char_ptr uri(g_filename_to_uri(target.c_str(), nullptr, nullptr));
    if (!uri) return false;
    g_object_ptr<GtkPrintSettings> settings(gtk_print_settings_new());
    gtk_print_settings_set_printer(settings.get(), "Print to File");
    gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
    gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_URI, uri.get());
    std::unique_ptr<GtkPaperSize, decltype(&gtk_paper_size_free)> a4(gtk_paper_size_new(GTK_PAPER_NAME_A4),
                                                                     &gtk_paper_size_free);
    gtk_print_settings_set_paper_size(settings.get(), a4.get());
    g_object_ptr<GtkPageSetup> page(gtk_page_setup_new());
    gtk_page_setup_set_paper_size(page.get(), a4.get());
    for (auto set : {&gtk_page_setup_set_top_margin, &gtk_page_setup_set_bottom_margin, &gtk_page_setup_set_left_margin,
                     &gtk_page_setup_set_right_margin})
        set(page.get(), 0, GTK_UNIT_MM);

    struct job {
        std::function<void(bool)> done;
        bool failed = false;
    };
    auto* j = new job{std::move(done)};
    WebKitPrintOperation* op = webkit_print_operation_new(m_view);
    webkit_print_operation_set_print_settings(op, settings.get());
    webkit_print_operation_set_page_setup(op, page.get());
    g_signal_connect(
        op, "failed",
        G_CALLBACK(+[](WebKitPrintOperation*, GError*, gpointer data) { static_cast<job*>(data)->failed = true; }), j);
    g_signal_connect(op, "finished", G_CALLBACK(+[](WebKitPrintOperation* op, gpointer data) {
                         std::unique_ptr<job> finished(static_cast<job*>(data));
                         g_object_ptr<WebKitPrintOperation> owned(op);
                         finished->done(!finished->failed);
                     }),
                     j);
    webkit_print_operation_print(op);
    return true;
}

bool gtk_app::restart_review_service() { return m_hooks.restart_review_service && m_hooks.restart_review_service(); }

std::optional<review_service_address> gtk_app::review_service() {
    return m_hooks.review_service ? m_hooks.review_service() : std::nullopt;
}

bool gtk_app::open_file(const fs::path& file) {
    g_char_ptr uri(g_filename_to_uri(file.c_str(), nullptr, nullptr));
    GError* raw = nullptr;
    const bool opened = uri && gtk_show_uri_on_window(GTK_WINDOW(m_window), uri.get(), GDK_CURRENT_TIME, &raw);
    g_error_ptr error(raw);
    return opened;
}

}  // namespace duskfern
