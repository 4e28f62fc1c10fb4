#include "bridge.hpp"

#include <fstream>
#include <iterator>
#include <memory>
#include <system_error>
#include <utility>

#include "pdf_text.hpp"

namespace duskfern {

namespace fs = std::filesystem;

namespace {

bridge_answer text_answer(int status, std::string text, std::string content_type = "text/plain; charset=utf-8") {
    return {status, std::move(content_type), std::move(text), std::nullopt};
}

constexpr const char* json_type = "application/json; charset=utf-8";

bool file_exists(const fs::path& file) {
    std::error_code ec;
    return fs::exists(file, ec);
}

}  // namespace

void host_bridge::handle(const bridge_call& call, clock::time_point now, respond done) {
    if (!bridge_caller_allowed(call.origin, call.referrer)) return done(text_answer(403, "forbidden"));
    const bridge_request route = route_bridge(call.method, call.path);
    using k = bridge_request::kind;
    switch (route.what) {
        case k::drop: {
            const auto file = m_drops.take(route.token, now);
            if (!file) return done(text_answer(404, "not found"));
            return done({200, "application/octet-stream", {}, file});
        }
        case k::secret_get:
            return secret_get(std::move(done));
        case k::secret_put:
            return secret_put(call.body, std::move(done));
        case k::secret_delete:
            return secret_delete(std::move(done));
        case k::inbox:
            return done(text_answer(200, m_inbox.take_held(), "application/json; charset=utf-8"));
        case k::report_pdf:
            return report_pdf(call.body, done);
        case k::open_file:
            return done(open_file(call.body));
        case k::review_service_address: {
            // Only the app's own page gets here: the caller check above holds for every route.
            const auto service = m_platform.review_service();
            if (!service) return done(text_answer(503, R"({"message":"评审服务尚未就绪"})", json_type));
            return done(text_answer(
                200, "{\"url\":" + json_string(service->url) + ",\"token\":" + json_string(service->token) + "}",
                json_type));
        }
        case k::review_service_start:
            return done(m_platform.restart_review_service() ? text_answer(202, "")
                                                            : text_answer(409, "评审服务正在运行或正在启动"));
        case k::method_not_allowed:
            return done(text_answer(405, "method not allowed"));
        case k::not_found:
            return done(text_answer(404, "not found"));
    }
}

void host_bridge::secret_get(respond done) {
    m_secrets.lookup([done = std::move(done)](std::expected<std::optional<std::string>, std::string> result) {
        if (!result) return done(text_answer(503, "secret store unavailable"));
        if (!*result) return done(text_answer(404, ""));
        done(text_answer(200, std::move(**result)));
    });
}

void host_bridge::secret_put(const std::optional<std::string>& body, respond done) {
    if (!body) return done(text_answer(413, "too large"));
    m_secrets.save(*body, [done = std::move(done)](std::expected<void, std::string> result) {
        done(text_answer(result ? 204 : 503, ""));
    });
}

void host_bridge::secret_delete(respond done) {
    m_secrets.clear([done = std::move(done)](std::expected<void, std::string> result) {
        done(text_answer(result ? 204 : 503, ""));
    });
}

// ---- Reports: printing the page to a PDF file, opening what was made --------

/// Prints what the page shows (its print layout) to a new PDF in the download
/// folder, without a dialog, and answers with the file's facts.
void host_bridge::report_pdf(const std::optional<std::string>& body, const respond& done) {
    const auto name = report_pdf_name(body.value_or(std::string()));
    if (!name) return done(text_answer(400, name.error()));
    if (m_printing) return done(text_answer(409, "正在生成另一份 PDF，请稍候"));
    const fs::path dir = m_platform.download_dir();
    std::error_code ec;
    fs::create_directories(dir, ec);
    const fs::path target = unique_download_path(dir, *name, file_exists);
    // The callback may run before print_pdf returns: the flag is set first.
    m_printing = true;
    const bool started = m_platform.print_pdf(target, [this, target, done](bool printed) {
        m_printing = false;
        finish_report(target, printed, done);
    });
    if (!started) {
        m_printing = false;
        done(text_answer(500, "下载文件夹不可用"));
    }
}

void host_bridge::finish_report(const fs::path& target, bool printed, const respond& done) {
    // The engine's text maps give radicals for common ideographs (⽂ for 文): mended before
    // anyone reads the file, so copying and searching give what the page shows.
    std::expected<mended_pdf, std::string> mended = std::unexpected(std::string());
    if (printed) mended = mend_pdf_text(target);
    std::ifstream in(target, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const int pages = mended ? mended->pages : count_pdf_pages(bytes);
    if (!printed || pages == 0) {
        std::error_code ec;
        if (printed) fs::remove(target, ec);  // a file with no page is no report
        return done(text_answer(500, "生成 PDF 失败，请重试"));
    }
    m_made.add(target);
    done(text_answer(200, made_file_json({target, pages, bytes.size()}), "application/json; charset=utf-8"));
}

/// Opens a PDF made this run in the system's viewer; any other path is refused.
bridge_answer host_bridge::open_file(const std::optional<std::string>& body) {
    if (!body || !m_made.contains(fs::path(*body))) return text_answer(403, "forbidden");
    return m_platform.open_file(*body) ? text_answer(204, "") : text_answer(500, "无法打开文件");
}

}  // namespace duskfern
