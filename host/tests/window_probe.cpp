// Opens the real window with the embedded store, drives it through one
// scenario and prints what it saw as "key=value" lines, then closes.
//
// usage: window_probe first <file-to-drop>   (first run of a profile)
//        window_probe again                  (a later run of the same profile)
//        window_probe bench                  (start-up time and memory, for the benchmark)
//        window_probe marks                  (the engine's start marks, ms since the probe began)
//        window_probe sizes                  (stored and served bytes of the embedded files)
//        window_probe token-first <port>     (type the asset-service token into the asset center)
//        window_probe token-again <port>     (a later run: the token is sent, never stored in the page)
//        window_probe guard                  (bridge callers, opens per click, object URL documents)
//        window_probe tour <docx> <png-dir>  (the interface in this engine: pages, a real drop, a
//                                             loopback service reached across origins)
//        window_probe opened <docx> <second-docx> <duskfern>
//                                            (started as the app is, with a file to open: the page
//                                             analyses it, the review service reviews it, and a
//                                             second start of <duskfern> hands its file over)
//        window_probe unavailable            (started as the app is, when no review service can be had:
//                                             what the interface tells the user)
//        window_probe stopped-twice          (started as the app is; its review service stopped from
//                                             outside twice: the lasting notice, and its retry)
//        window_probe analysis               (the document analysis worker: a bomb built in the page,
//                                             the page's frame gaps while the worker reads it)
//        window_probe revise <draft> <revised>
//                                            (a draft reviewed by the review service, its revised copy
//                                             dropped on the paper's versions tab; the comparison)
//        window_probe revise-again           (a later run: the versions and comparison read back)
//        window_probe drop-file <docx>       (the file dropped on the new-review page: its messages, the
//                                             longest frame gap meanwhile)
//        window_probe analysis-figures <dir> (figures: <dir>/bomb.docx and the theses <dir>/thesis-*.docx
//                                             dropped on the new-review page; the web process's peak
//                                             memory growth for the bomb, the page's analysis times)
//        window_probe review-figures <dir> [runs]
//                                            (started as the app is: every <dir>/*.docx dropped on the
//                                             new-review page and reviewed by the app's own service, `runs`
//                                             times each; the times from the drop to the findings painted)
//        window_probe digest-figures <dir> [runs]
//                                            (every <dir>/*.docx analysed by a warm analysis worker with
//                                             and without the formatting digest, `runs` times each)
//        window_probe start-parts            (started as the app is: where its start spends its time, in ms
//                                             since exec: main, the session, GTK, the window and its web
//                                             context, the page's load and marks, the sidebar painted)
//        window_probe defaults-first         (review defaults chosen on the settings page)
//        window_probe defaults-again <docx>  (a later run: the defaults read back, the file reviewed by a
//                                             loopback service on the review port, the submission it got and
//                                             the report saved after the review)
//        window_probe simulated <docx>       (the file reviewed with no review service: the simulation,
//                                             and the download folder after it)
//        window_probe drops <dir>            (every <dir>/*.docx dropped on the new-review page in turn:
//                                             its messages, the longest frame gap, and the web process's
//                                             peak memory above where it stood before that drop)

#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app_session.hpp"
#include "app_window.hpp"
#include "config.hpp"
#include "testing/window_driver.hpp"

namespace {

using duskfern::window_driver;

/// The credential the scenarios that run without the app's session hand the page for the service on 8788.
constexpr const char* probe_review_credential = "probe-review-credential-0123456789abcdef";

void report(const std::string& key, const std::string& value) {
    std::printf("%s=%s\n", key.c_str(), value.c_str());
    std::fflush(stdout);
}

/// Runs steps one after another; each step calls next() when it is done.
class script_runner {
public:
    using step = std::function<void(std::function<void()> next)>;
    explicit script_runner(std::vector<step> steps) : m_steps(std::move(steps)) {}
    void start() { run(0); }

private:
    void run(std::size_t i) {
        if (i < m_steps.size()) m_steps[i]([this, i] { run(i + 1); });
    }
    std::vector<step> m_steps;
};

void after(unsigned ms, std::function<void()> fn) {
    auto* held = new std::function<void()>(std::move(fn));
    g_timeout_add(
        ms,
        [](gpointer data) -> gboolean {
            std::unique_ptr<std::function<void()>> f(static_cast<std::function<void()>*>(data));
            (*f)();
            return G_SOURCE_REMOVE;
        },
        held);
}

script_runner::step eval_and_report(window_driver& w, std::string key, std::string script) {
    return [&w, key = std::move(key), script = std::move(script)](std::function<void()> next) {
        w.evaluate(script, [key, next](std::expected<std::string, std::string> r) {
            report(key, r ? *r : "error:" + r.error());
            next();
        });
    };
}

/// Runs next once ready() holds, polling every 100 ms, or after `tries` polls regardless.
void when(std::function<bool()> ready, std::function<void()> next, int tries) {
    if (tries == 0 || ready()) return next();
    after(100, [ready = std::move(ready), next = std::move(next), tries]() mutable {
        when(std::move(ready), std::move(next), tries - 1);
    });
}

script_runner::step wait(unsigned ms) {
    return [ms](std::function<void()> next) { after(ms, next); };
}

constexpr int drag_source_x = 1260, drag_source_y = 800;

/// A small window offering one file as a drag source, like a file manager.
GtkWidget* make_drag_source(const std::string& file_uri) {
    GtkWidget* source = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_decorated(GTK_WINDOW(source), FALSE);
    gtk_window_set_default_size(GTK_WINDOW(source), 120, 80);
    // In the screen's far corner, clear of the app window, which may be raised above anything at its own place.
    gtk_window_move(GTK_WINDOW(source), drag_source_x, drag_source_y);
    GtkWidget* box = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(box), gtk_label_new("thesis.docx"));
    gtk_container_add(GTK_CONTAINER(source), box);
    static GtkTargetEntry targets[] = {{const_cast<char*>("text/uri-list"), 0, 0}};
    gtk_drag_source_set(box, GDK_BUTTON1_MASK, targets, 1, GDK_ACTION_COPY);
    auto* uri = new std::string(file_uri);
    auto supply = +[](GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer u) {
        const char* uris[] = {static_cast<std::string*>(u)->c_str(), nullptr};
        gtk_selection_data_set_uris(data, const_cast<char**>(uris));
    };
    g_signal_connect(box, "drag-data-get", G_CALLBACK(supply), uri);
    gtk_widget_show_all(source);
    return source;
}

void run_xdotool(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    std::vector<std::string> all{"xdotool"};
    all.insert(all.end(), args.begin(), args.end());
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr);
}

/// Drags the file offered by make_drag_source's window to (x, y) of the page, as a user would.
void drag_source_to_page(window_driver& w, int x, int y) {
    auto [ox, oy] = w.content_origin();
    const auto at = [](int v) { return std::to_string(v); };
    const int sx = drag_source_x + 40, sy = drag_source_y + 40;
    run_xdotool({"mousemove",     at(sx),    at(sy),      "sleep",     "0.2",       "mousedown", "1",
                 "sleep",         "0.2",     "mousemove", at(sx - 20), at(sy - 20), "sleep",     "0.2",
                 "mousemove",     "600",     "400",       "sleep",     "0.2",       "mousemove", at(ox + x - 10),
                 at(oy + y - 10), "sleep",   "0.3",       "mousemove", at(ox + x),  at(oy + y),  "sleep",
                 "0.4",           "mouseup", "1"});
}

/// "name|size;" for each file in the download folder.
std::string download_listing() {
    namespace fs = std::filesystem;
    std::string names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(fs::path(g_get_home_dir()) / "Downloads", ec))
        names += e.path().filename().string() + "|" + std::to_string(e.file_size()) + ";";
    return names;
}

std::vector<script_runner::step> first_run(window_driver& w, const std::string& drop_file) {
    char* uri = g_filename_to_uri(drop_file.c_str(), nullptr, nullptr);
    const std::string file_uri = uri ? uri : "";
    g_free(uri);
    return {
        eval_and_report(w, "root_children",
                        "for (let i = 0; i < 100 && !document.getElementById('root').childElementCount; i++)"
                        " await new Promise((r) => setTimeout(r, 50));"
                        " return document.getElementById('root').childElementCount;"),
        eval_and_report(w, "title", "return document.title;"),
        eval_and_report(w, "origin", "return location.origin;"),
        [&w](auto next) {
            auto [width, height] = w.size();
            report("start_size", std::to_string(width) + "x" + std::to_string(height));
            next();
        },
        eval_and_report(w, "notification_permission", "return Notification.permission;"),
        eval_and_report(w, "geolocation",
                        "return await new Promise((resolve) => navigator.geolocation.getCurrentPosition("
                        " () => resolve('granted'), (e) => resolve('refused:' + e.code)));"),
        eval_and_report(w, "stored",
                        "localStorage.setItem('probe.persist', 'kept'); return localStorage.getItem('probe.persist');"),
        eval_and_report(w, "open_js", "return String(window.open(\"javascript:document.title='owned'\"));"),
        eval_and_report(w, "open_data", "return String(window.open('data:text/html,<script>alert(1)</script>'));"),
        eval_and_report(w, "navigate_away", "location.href = 'https://example.org/'; return 'asked';"),
        wait(800),
        [&w](auto next) {
            report("uri_after_navigation", w.current_uri());
            next();
        },
        eval_and_report(w, "title_after_open", "return document.title;"),
        eval_and_report(
            w, "csp_blocks_inline",
            "return (() => { const s = document.createElement('script'); s.textContent = 'window.__inline = 1';"
            " document.head.appendChild(s); return String(window.__inline); })();"),
        eval_and_report(w, "secret_put",
                        "const r = await fetch('/_host/secret/asset-token', { method: 'PUT', body: 'tok-密钥-1' });"
                        " return r.status;"),
        eval_and_report(w, "secret_in_storage",
                        "return JSON.stringify(Object.entries(localStorage)).includes('tok-');"),
        eval_and_report(w, "secret_unknown_path", "return (await fetch('/_host/file/etc/passwd')).status;"),
        [&w](auto next) {
            w.resize(500, 300);
            after(500, [&w, next] {
                auto [width, height] = w.size();
                report("size_after_shrink", std::to_string(width) + "x" + std::to_string(height));
                w.resize(1100, 580);
                after(300, next);
            });
        },
        eval_and_report(w, "drop_listener",
                        "window.__drops = []; window.addEventListener('inkwren:hostdrop', async (e) => {"
                        " const f = e.detail.files[0]; const r = await fetch(f.url);"
                        " const bytes = new Uint8Array(await r.arrayBuffer());"
                        " const again = await fetch(f.url);"
                        " window.__drops.push({ name: f.name, size: f.size, read: bytes.length,"
                        " head: String.fromCharCode(bytes[0], bytes[1]), x: e.detail.x, y: e.detail.y,"
                        " second: again.status }); }); return 'ready';"),
        [&w, file_uri](auto next) {
            make_drag_source(file_uri);
            after(600, [&w, next] {
                drag_source_to_page(w, 300, 200);
                after(4000, next);
            });
        },
        eval_and_report(w, "drops", "return JSON.stringify(window.__drops);"),
        eval_and_report(w, "download",
                        "for (const name of ['inkwren_结论卡_数字时代.png', 'inkwren_结论卡_数字时代.png']) {"
                        " const a = document.createElement('a');"
                        " a.href = URL.createObjectURL(new Blob(['png-bytes'], { type: 'image/png' }));"
                        " a.download = name; document.body.appendChild(a); a.click(); a.remove();"
                        " await new Promise((r) => setTimeout(r, 700)); }"
                        " return 'clicked';"),
        wait(1500),
        [](auto next) {
            report("downloads", download_listing());
            next();
        },
        [&w](auto next) {
            report("uri_after_drop", w.current_uri());
            next();
        },
    };
}

std::vector<script_runner::step> later_run(window_driver& w) {
    return {
        eval_and_report(w, "persisted", "return localStorage.getItem('probe.persist');"),
        eval_and_report(w, "notification_permission", "return Notification.permission;"),
        eval_and_report(w, "secret_get",
                        "const r = await fetch('/_host/secret/asset-token'); return r.status + ':' + await r.text();"),
        eval_and_report(w, "secret_delete",
                        "const r = await fetch('/_host/secret/asset-token', { method: 'DELETE' }); return r.status;"),
        eval_and_report(w, "secret_after_delete", "return (await fetch('/_host/secret/asset-token')).status;"),
    };
}

/// Saves what the view shows as a PNG.
script_runner::step snapshot(window_driver& w, std::string file) {
    return [&w, file = std::move(file)](std::function<void()> next) { w.snapshot_png(file, [next](bool) { next(); }); };
}

/// A loopback HTTP service that allows the app's origin, like the review
/// service must. It records the Origin of each request and, when it holds the
/// review service's port, completes every review at the first poll.
class loopback_service {
public:
    explicit loopback_service(guint16 port = 0) : m_service(g_socket_service_new()) {
        if (port == 0) {
            m_port = g_socket_listener_add_any_inet_port(G_SOCKET_LISTENER(m_service), nullptr, nullptr);
        } else {
            GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
            GSocketAddress* address = g_inet_socket_address_new(loopback, port);
            if (g_socket_listener_add_address(G_SOCKET_LISTENER(m_service), address, G_SOCKET_TYPE_STREAM,
                                              G_SOCKET_PROTOCOL_TCP, nullptr, nullptr, nullptr))
                m_port = port;
            g_object_unref(address);
            g_object_unref(loopback);
        }
        g_signal_connect(m_service, "incoming", G_CALLBACK(&loopback_service::incoming), this);
        g_socket_service_start(m_service);
    }
    int port() const { return m_port; }
    /// What "GET /file" answers, for a page that reads a file the way it reads a dropped one.
    static inline std::string served_file;
    const std::string& seen() const { return m_seen; }
    const std::string& authorizations() const { return m_auth; }
    /// The body of the last review submitted (POST /v1/reviews).
    static inline std::string submitted;

private:
    static std::string read_request(GInputStream* in) {
        std::string request;
        char buffer[8192];
        std::size_t wanted = std::string::npos;
        while (request.size() < wanted) {
            const gssize n = g_input_stream_read(in, buffer, sizeof buffer, nullptr, nullptr);
            if (n <= 0) break;
            request.append(buffer, static_cast<std::size_t>(n));
            const auto head_end = request.find("\r\n\r\n");
            if (head_end == std::string::npos) continue;
            const auto length_at = request.find("\r\nContent-Length: ");
            const std::size_t body =
                length_at == std::string::npos || length_at > head_end ? 0 : std::stoul(request.substr(length_at + 18));
            wanted = head_end + 4 + body;
        }
        return request;
    }

    static std::string answer(const std::string& request) {
        if (request.starts_with("OPTIONS")) return "";
        if (request.starts_with("GET /file ")) return served_file;
        if (request.starts_with("POST /v1/reviews ")) return R"({"id":"r1","etaMs":1000})";
        if (request.starts_with("GET /v1/reviews/r1 "))
            return R"({"status":"done","progress":100,"phaseLabel":"完成","result":{"score":83.5,)"
                   R"("issues":[{"id":"f-1","severity":"P1","title":"引用格式不完整","location":{"chapter":"第一章",)"
                   R"("paragraph":3,"quote":"样本原文"},"evidence":{"clause":"GB/T 7714"},"suggestion":{"advice":"补全",)"
                   R"("rewrite":"改写"},"report":"refcheck"}],"dimensions":[{"name":"选题价值","score":17}],)"
                   R"("bandLabel":"良好","meta":{"skillName":"学位论文评审"},"dropped":[]}})";
        return R"({"status":"queued"})";
    }

    static gboolean incoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer data) {
        auto* self = static_cast<loopback_service*>(data);
        const std::string request = read_request(g_io_stream_get_input_stream(G_IO_STREAM(connection)));
        if (request.empty()) return TRUE;
        const auto at = request.find("\r\nOrigin: ");
        const std::string origin =
            at == std::string::npos ? "" : request.substr(at + 10, request.find("\r\n", at + 2) - at - 10);
        const std::string line = request.substr(0, request.find(' ', request.find(' ') + 1));
        self->m_seen += line + "@" + origin + ";";
        const auto auth_at = request.find("\r\nAuthorization: ");
        if (auth_at != std::string::npos)
            self->m_auth += request.substr(auth_at + 17, request.find("\r\n", auth_at + 2) - auth_at - 17) + ";";
        if (request.starts_with("POST /v1/reviews ")) submitted = request.substr(request.find("\r\n\r\n") + 4);
        const std::string body = answer(request);
        const std::string status = request.starts_with("OPTIONS") ? "204 No Content"
                                   : request.starts_with("POST")  ? "201 Created"
                                                                  : "200 OK";
        const std::string response = "HTTP/1.1 " + status + "\r\nAccess-Control-Allow-Origin: " + origin +
                                     "\r\nAccess-Control-Allow-Headers: Content-Type, Idempotency-Key, Authorization, "
                                     "Accept\r\nAccess-Control-Allow-Methods: GET, POST"
                                     "\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                                     std::to_string(body.size()) + "\r\n\r\n" + body;
        GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(connection));
        g_output_stream_write_all(out, response.data(), response.size(), nullptr, nullptr, nullptr);
        g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
        return TRUE;
    }
    GSocketService* m_service;
    int m_port = 0;
    std::string m_seen;
    std::string m_auth;
};

script_runner::step click_text(window_driver& w, std::string selector, std::string text) {
    return eval_and_report(w, "click:" + text,
                           "const el = [...document.querySelectorAll('" + selector +
                               "')].find((e) =>"
                               " e.textContent.includes('" +
                               text +
                               "'));"
                               " if (!el) return 'missing'; el.click();"
                               " await new Promise((r) => setTimeout(r, 400)); return 'ok';");
}

std::string file_uri_of(const std::string& path) {
    char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    const std::string file_uri = uri ? uri : "";
    g_free(uri);
    return file_uri;
}

/// Drags the file from a window of its own onto the drop zone `zone` (the
/// new-review page's unless named), then gives the page time to analyse it.
script_runner::step drop_on_zone(window_driver& w, const std::string& file_uri, const std::string& zone = ".drop-big") {
    return [&w, file_uri, zone](auto next) {
        // Gone once the drop is over, so a later drag starts from its own window, not this one.
        GtkWidget* source = make_drag_source(file_uri);
        next = [source, next] {
            gtk_widget_destroy(source);
            next();
        };
        w.evaluate("const r = document.querySelector('" + zone +
                       "').getBoundingClientRect();"
                       " return (r.x + r.width / 2) + ',' + (r.y + r.height / 2);",
                   [&w, next](std::expected<std::string, std::string> at) {
                       const std::string text = at ? *at : "\"0,0\"";
                       const auto comma = text.find(',');
                       const int x = static_cast<int>(std::stod(text.substr(1, comma - 1)));
                       const int y = static_cast<int>(std::stod(text.substr(comma + 1)));
                       after(600, [&w, x, y, next] {
                           drag_source_to_page(w, x, y);
                           after(6000, next);
                       });
                   });
    };
}

/// A real document reviewed by the review service running on its fixed
/// port: dropped, started, and its paper's issues read back.
std::vector<script_runner::step> review_run(window_driver& w, const std::string& docx) {
    return {
        eval_and_report(w, "rendered",
                        "for (let i = 0; i < 100 && !document.querySelector('.side'); i++)"
                        " await new Promise((r) => setTimeout(r, 50)); return !!document.querySelector('.side');"),
        click_text(w, ".side .nav-item", "新建评审"),
        drop_on_zone(w, file_uri_of(docx)),
        eval_and_report(w, "after_drop", "return document.querySelector('.nr-file')?.innerText ?? '';"),
        // Toasts are read by textContent: a toast's text changes before the class that shows it,
        // and the text of a hidden element reads as empty through innerText.
        eval_and_report(
            w, "toast",
            "window.__toasts = []; new MutationObserver(() => { const t = document.querySelector('.toast');"
            " if (t?.textContent) window.__toasts.push(t.textContent); }).observe(document.body, { subtree: true, "
            "childList: true,"
            " characterData: true });"
            " const b = [...document.querySelectorAll('button')].find((e) => e.textContent.trim() === '开始评审');"
            " if (!b) return 'missing'; b.click();"
            " for (let i = 0; i < 200 && !window.__toasts.some((t) => t.includes('评审完成') || "
            "t.includes('本地模拟'));"
            " i++) await new Promise((r) => setTimeout(r, 100));"
            " return window.__toasts.join(' | ');"),
        click_text(w, "[role=tab]", "问题"),
        eval_and_report(w, "issues", "return document.querySelector('.issue-list')?.innerText ?? '';"),
        click_text(w, ".issue-row", "单句长达"),
        eval_and_report(w, "drawer", "return document.querySelector('.drawer.show')?.innerText ?? '';"),
    };
}

/// Waits for the host to name its review service, then reads the service's health with the
/// credential the host hands the page: the number of packs it loaded, or "none".
const std::string service_health_script =
    "for (let i = 0; i < 100; i++) { try { const s = await fetch('/_host/review-service');"
    " if (s.ok) { const c = await s.json(); const r = await fetch(c.url + '/v1/health',"
    " { headers: { Authorization: 'Bearer ' + c.token } }); if (r.ok) return (await r.json()).packs.length; } }"
    " catch {} await new Promise((r) => setTimeout(r, 100)); } return 'none';";

/// The same service asked without the credential, as any other local process could: the statuses
/// of a health read and a submission, and the address.
const std::string service_without_credential_script =
    "const c = await (await fetch('/_host/review-service')).json();"
    " const h = await fetch(c.url + '/v1/health'); const s = await fetch(c.url + '/v1/reviews',"
    " { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: '{}' });"
    " return h.status + ',' + s.status + '@' + c.url;";

/// Where the app recorded its running service ($XDG_RUNTIME_DIR/duskfern/review-service.json):
/// the folder's and the file's modes, and the port it names.
void report_service_record() {
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(g_get_user_runtime_dir()) / "duskfern";
    const fs::path file = dir / "review-service.json";
    const auto mode = [](const fs::path& p) {
        std::error_code ec;
        const auto perms = fs::symlink_status(p, ec).permissions();
        if (ec || !fs::exists(p, ec)) return std::string("missing");
        char text[8];
        std::snprintf(text, sizeof text, "%03o", static_cast<unsigned>(perms) & 0777u);
        return std::string(text);
    };
    report("record_dir_mode", mode(dir));
    report("record_file_mode", mode(file));
    std::ifstream in(file);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto at = text.find("\"port\":");
    report("record_port", at == std::string::npos ? "" : text.substr(at + 7, text.find(',', at) - at - 7));
}

/// "pid:executable;" for each review service this process started.
std::string own_review_services() {
    namespace fs = std::filesystem;
    std::string found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 2));
        char state;
        int ppid;
        rest >> state >> ppid;
        if (ppid != getpid() || state == 'Z') continue;
        std::error_code ec;
        const auto exe = fs::read_symlink(entry.path() / "exe", ec);
        if (exe.filename() == "duskfern-review") found += entry.path().filename().string() + ":" + exe.string() + ";";
    }
    return found;
}

/// Waits until the new-review page shows an analysed file named `name`.
script_runner::step wait_for_analysis(window_driver& w, const std::string& key, const std::string& name) {
    return eval_and_report(
        w, key,
        "for (let i = 0; i < 300; i++) { const t = document.querySelector('.nr-file')?.innerText ?? '';"
        " if (t.includes('" +
            name +
            "') && !t.includes('正在解析')) break;"
            " await new Promise((r) => setTimeout(r, 50)); }"
            " return (document.querySelector('.page h2')?.innerText ?? '') + '|' +"
            " (document.querySelector('.nr-file')?.innerText ?? '');");
}

/// Started as the app is, with a file to open: the file is analysed on the new-review page and
/// reviewed by the review service the app found or started; a second start hands over a file.
std::vector<script_runner::step> opened_run(window_driver& w, const std::string& docx, const std::string& second,
                                            const std::string& app) {
    const std::string name = std::filesystem::path(docx).filename();
    const std::string second_name = std::filesystem::path(second).filename();
    return {
        wait_for_analysis(w, "after_open", name),
        eval_and_report(w, "health", service_health_script),
        eval_and_report(w, "health_without_credential", service_without_credential_script),
        [](auto next) {
            report("own_services", own_review_services());
            report_service_record();
            next();
        },
        eval_and_report(
            w, "toast",
            "window.__toasts = []; new MutationObserver(() => { const t = document.querySelector('.toast');"
            " if (t?.textContent) window.__toasts.push(t.textContent); }).observe(document.body, { subtree: true, "
            "childList: true, characterData: true });"
            " const b = [...document.querySelectorAll('button')].find((e) => e.textContent.trim() === '开始评审');"
            " if (!b) return 'missing'; b.click();"
            " for (let i = 0; i < 200 && !window.__toasts.some((t) => t.includes('评审完成') || t.includes('模拟'));"
            " i++) await new Promise((r) => setTimeout(r, 100));"
            " return window.__toasts.join(' | ');"),
        click_text(w, "[role=tab]", "问题"),
        eval_and_report(w, "issues", "return document.querySelector('.issue-list')?.innerText ?? '';"),
        click_text(w, ".issue-row", "单句长达"),
        eval_and_report(w, "drawer", "return document.querySelector('.drawer.show')?.innerText ?? '';"),
        [app, second](auto next) {
            // A second start, as a file manager's "open with" does: it hands the file over and ends.
            // Waited for on the loop: it asks this (running) instance about itself while it starts.
            gchar* argv[] = {const_cast<char*>(app.c_str()), const_cast<char*>(second.c_str()), nullptr};
            GPid pid = 0;
            if (!g_spawn_async(nullptr, argv, nullptr,
                               static_cast<GSpawnFlags>(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDOUT_TO_DEV_NULL |
                                                        G_SPAWN_STDERR_TO_DEV_NULL),
                               nullptr, nullptr, &pid, nullptr)) {
                report("second_start", "not run");
                return next();
            }
            g_child_watch_add(
                pid,
                [](GPid child, gint status, gpointer data) {
                    std::unique_ptr<std::function<void()>> then(static_cast<std::function<void()>*>(data));
                    g_spawn_close_pid(child);
                    report("second_start", std::to_string(status));
                    (*then)();
                },
                new std::function<void()>(next));
        },
        wait_for_analysis(w, "after_second", second_name),
        [](auto next) {
            report("own_services_at_end", own_review_services());
            next();
        },
    };
}

/// What the page tells in its first seconds, while the app fails to start its review service: the
/// lasting notice, then every toast.
std::vector<script_runner::step> unavailable_run(window_driver& w) {
    return {eval_and_report(w, "toasts",
                            "window.__toasts = []; const seen = () => { const t = document.querySelector('.toast');"
                            " if (t?.textContent && t.textContent !== window.__toasts.at(-1))"
                            " window.__toasts.push(t.textContent); }; seen();"
                            " new MutationObserver(seen).observe(document.body, { subtree: true, childList: true,"
                            " characterData: true });"
                            " const notice = () => document.querySelector('.service-notice-t')?.textContent ?? '';"
                            " for (let i = 0; i < 100 && !notice(); i++) await new Promise((r) => setTimeout(r, 100));"
                            " await new Promise((r) => setTimeout(r, 1500));"
                            " return [notice(), ...window.__toasts].join(' | ');"),
            snapshot(w, std::string(g_get_home_dir()) + "/unavailable.png")};
}

/// The process id of the review service this app started, or 0 when there is none.
int own_service_pid() {
    const std::string listed = own_review_services();
    return listed.empty() ? 0 : std::stoi(listed.substr(0, listed.find(':')));
}

/// Stops the app's own review service from outside, as another program would, once it runs.
script_runner::step stop_own_service(int& stopped) {
    return [&stopped](std::function<void()> next) {
        when([&stopped] { return own_service_pid() != 0 && own_service_pid() != stopped; },
             [&stopped, next] {
                 // Once it has loaded its packs and answers, so it stops rather than fails to start.
                 after(2000, [&stopped, next] {
                     stopped = own_service_pid();
                     if (stopped != 0) ::kill(stopped, SIGTERM);
                     next();
                 });
             },
             100);
    };
}

/// The app's own review service stopped twice from outside: the lasting notice under the bell and on
/// the new-review page, then its retry, which starts the service again.
std::vector<script_runner::step> stopped_twice_run(window_driver& w) {
    static int stopped = 0;
    return {
        eval_and_report(w, "watching",
                        "window.__toasts = []; const seen = () => { const t = document.querySelector('.toast');"
                        " if (t?.textContent && t.textContent !== window.__toasts.at(-1))"
                        " window.__toasts.push(t.textContent); }; seen();"
                        " new MutationObserver(seen).observe(document.body, { subtree: true, childList: true,"
                        " characterData: true }); return 1;"),
        stop_own_service(stopped),
        stop_own_service(stopped),
        eval_and_report(w, "notice",
                        "for (let i = 0; i < 150 && !document.querySelector('.service-notice.bar'); i++)"
                        " await new Promise((r) => setTimeout(r, 100));"
                        " return document.querySelector('.service-notice.bar .service-notice-t')?.textContent ?? '';"),
        eval_and_report(
            w, "notice_on_new",
            "[...document.querySelectorAll('.nav-item')].find((b) => b.textContent.includes('新建评审'))"
            "?.click(); await new Promise((r) => setTimeout(r, 500));"
            " return document.querySelector('.page .service-notice .service-notice-t')?.textContent ?? '';"),
        snapshot(w, std::string(g_get_home_dir()) + "/stopped-twice.png"),
        eval_and_report(w, "after_retry",
                        "document.querySelector('.service-notice.bar button')?.click();"
                        " for (let i = 0; i < 150 && document.querySelector('.service-notice'); i++)"
                        " await new Promise((r) => setTimeout(r, 100));"
                        " return String(document.querySelectorAll('.service-notice').length);"),
        eval_and_report(w, "toasts", "return window.__toasts.join(' | ');"),
        [](auto next) {
            report("own_services_after_retry", own_review_services());
            next();
        },
    };
}

/// Waits for the frame, which draws once the stored library has been read.
script_runner::step rendered(window_driver& w) {
    return eval_and_report(w, "rendered",
                           "for (let i = 0; i < 100 && !document.querySelector('.side'); i++)"
                           " await new Promise((r) => setTimeout(r, 50)); return !!document.querySelector('.side');");
}

/// The user's work on a reviewed paper, to be found again after a restart: one issue fixed, the
/// paper renamed, and a token in the secret store that clearing the data must remove.
std::vector<script_runner::step> keep_first_run(window_driver& w, const std::string& docx) {
    auto steps = review_run(w, docx);
    steps.push_back(click_text(w, ".issue-row", "单句长达"));
    steps.push_back(click_text(w, ".drawer.show button", "标为已改"));
    steps.push_back(click_text(w, ".drawer.show button", "关闭"));
    steps.push_back(click_text(w, ".detail-h .acts button", "重命名"));
    steps.push_back(
        eval_and_report(w, "renamed",
                        "const input = document.querySelector('.manage-inp'); if (!input) return 'missing';"
                        " Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, "
                        "'固态硬盘说明（改名）');"
                        " input.dispatchEvent(new Event('input', { bubbles: true }));"
                        " input.form.requestSubmit(); await new Promise((r) => setTimeout(r, 400));"
                        " return document.querySelector('.detail-h h2')?.textContent ?? '';"));
    steps.push_back(eval_and_report(w, "token_put",
                                    "const r = await fetch('/_host/secret/asset-token', { method: 'PUT', body: "
                                    "'tok-clear-me' }); return r.status;"));
    // Every change is written when it happens; this only lets the last transaction end before closing.
    steps.push_back(wait(500));
    return steps;
}

/// The theme the page opened with, and whether it stored one.
std::vector<script_runner::step> look_run(window_driver& w) {
    return {
        rendered(w),
        eval_and_report(w, "theme", "return document.documentElement.dataset.theme ?? '';"),
        eval_and_report(w, "stored_theme", "return localStorage.getItem('inkwren.theme') ?? 'none';"),
    };
}

/// After a restart: the renamed paper, its provenance and its fixed issue; then "立即清除全部数据".
std::vector<script_runner::step> keep_again_run(window_driver& w) {
    return {
        rendered(w),
        click_text(w, ".side .nav-item", "论文库"),
        eval_and_report(w, "titles",
                        "return [...document.querySelectorAll('.pcard-title')].map((e) => e.textContent).join('|');"),
        click_text(w, ".pcard-title", "固态硬盘说明（改名）"),
        eval_and_report(w, "provenance", "return document.querySelector('.detail-h .prov')?.textContent ?? '';"),
        click_text(w, "[role=tab]", "问题"),
        click_text(w, ".seg button", "已改"),
        eval_and_report(w, "fixed", "return document.querySelector('.issue-list')?.innerText ?? '';"),
        click_text(w, ".side .nav-item", "设置"),
        click_text(w, ".set-nav button", "隐私与数据"),
        click_text(w, ".set-row button", "清除"),
        click_text(w, ".set-row button", "确认清除"),
        eval_and_report(w, "cleared",
                        "for (let i = 0; i < 50 && !document.querySelector('.toast')?.textContent.includes('已删除');"
                        " i++) await new Promise((r) => setTimeout(r, 100));"
                        " return document.querySelector('.toast')?.textContent ?? '';"),
    };
}

/// After clearing and another restart: only the first-run samples, and no token.
std::vector<script_runner::step> keep_cleared_run(window_driver& w) {
    return {
        rendered(w),
        click_text(w, ".side .nav-item", "论文库"),
        eval_and_report(w, "titles",
                        "return [...document.querySelectorAll('.pcard-title')].map((e) => e.textContent).join('|');"),
        eval_and_report(w, "token_get",
                        "const r = await fetch('/_host/secret/asset-token', { cache: 'no-store' }); return r.status;"),
    };
}

/// Hands `path` to the page as the host hands a drop on `zone` over, its bytes served from loopback.
/// (A second drag in one probe run never reaches the window under Xvfb; the first one in each run
/// goes the whole way through the toolkit's drag and drop.)
script_runner::step hand_over_as_drop(window_driver& w, const std::string& path, const std::string& zone) {
    return [&w, path, zone](auto next) {
        static loopback_service files;
        std::ifstream in(path, std::ios::binary);
        loopback_service::served_file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        const std::string name = std::filesystem::path(path).filename();
        w.evaluate("const r = document.querySelector('" + zone +
                       "').getBoundingClientRect();"
                       " window.dispatchEvent(new CustomEvent('inkwren:hostdrop', { detail: { x: r.x + r.width / 2,"
                       " y: r.y + r.height / 2, files: [{ name: '" +
                       name + "', size: " + std::to_string(loopback_service::served_file.size()) +
                       ", url: 'http://127.0.0.1:" + std::to_string(files.port()) + "/file' }] } })); return 'handed';",
                   [next](auto) { after(3000, next); });
    };
}

/// Waits for a toast containing `text` (watching from the step that installs the watch) and reports them all.
script_runner::step toasts_until(window_driver& w, const std::string& key, const std::string& text) {
    return eval_and_report(w, key,
                           "for (let i = 0; i < 300 && !window.__toasts.some((t) => t.includes('" + text +
                               "')); i++) await new Promise((r) => setTimeout(r, 100));"
                               " return window.__toasts.join(' | ');");
}

/// The versions tab of the open paper: its newest version, then the comparison of the last two.
std::vector<script_runner::step> versions_and_comparison(window_driver& w) {
    return {
        click_text(w, "[role=tab]", "版本"),
        eval_and_report(w, "latest_version", "return document.querySelector('.tl-item.on')?.innerText ?? '';"),
        click_text(w, ".tl-acts button", "对比两版"),
        eval_and_report(w, "comparison", "return document.querySelector('.cmp')?.innerText ?? '';"),
    };
}

/// A draft reviewed by the review service, then its revised copy dropped on the paper's versions tab.
std::vector<script_runner::step> revise_run(window_driver& w, const std::string& draft, const std::string& revised) {
    std::vector<script_runner::step> steps{
        rendered(w),
        click_text(w, ".side .nav-item", "新建评审"),
        drop_on_zone(w, file_uri_of(draft)),
        eval_and_report(w, "after_drop", "return document.querySelector('.nr-file')?.innerText ?? '';"),
        eval_and_report(w, "watch",
                        "window.__toasts = []; new MutationObserver(() => { const t = document.querySelector('.toast');"
                        " if (t?.textContent) window.__toasts.push(t.textContent); }).observe(document.body, "
                        "{ subtree: true, childList: true, characterData: true }); return 'on';"),
        click_text(w, ".sum-card button", "开始评审"),
        toasts_until(w, "reviewed", "评审完成"),
        click_text(w, "[role=tab]", "版本"),
        hand_over_as_drop(w, revised, ".rev-drop"),
        eval_and_report(w, "after_revision_drop",
                        "return (document.querySelector('.rev-drop')?.innerText ?? 'no zone') + '|' + "
                        "window.__toasts.join(' | ');"),
        toasts_until(w, "revised", "复审完成"),
    };
    for (auto& step : versions_and_comparison(w)) steps.push_back(std::move(step));
    // Every change is written when it happens; this only lets the last transaction end before closing.
    steps.push_back(wait(500));
    return steps;
}

/// After a restart: the revised paper's versions and their comparison, read back from the store.
std::vector<script_runner::step> revise_again_run(window_driver& w) {
    std::vector<script_runner::step> steps{
        rendered(w),
        click_text(w, ".side .nav-item", "论文库"),
        click_text(w, ".pcard-title", "复审样稿"),
    };
    for (auto& step : versions_and_comparison(w)) steps.push_back(std::move(step));
    return steps;
}

/// Waits until the asset center has synchronised, then reads its key figures and one card.
script_runner::step asset_center_state(window_driver& w, const std::string& key, const std::string& card) {
    return eval_and_report(
        w, key,
        "for (let i = 0; i < 150 && !document.querySelector('.asset-kpis')?.innerText.includes('已连接'); i++)"
        " await new Promise((r) => setTimeout(r, 100));"
        " const card = [...document.querySelectorAll('.acard')].find((e) => e.innerText.includes('" +
            card +
            "'));"
            " return [...document.querySelectorAll('.asset-kpis .ak')].map((e) => e.innerText.replace(/\\s+/g, ' '))"
            ".join('|') + '#' +"
            " (card?.innerText.replace(/\\s+/g, ' ') ?? 'missing') + '#' +"
            " (document.querySelector('.footnote')?.innerText ?? '');");
}

/// A 新闻传播学 review through the app's own review service of a passage writing 拟态环境 two ways:
/// the term-variant findings it reports, and the packs its result names.
script_runner::step review_with_packs(window_driver& w, const std::string& key) {
    return eval_and_report(
        w, key,
        "const body = { docId: 't-2-2', config: { discipline: 'review-xw', disciplineName: '新闻传播学',"
        " baseline: 't2-master', reportFormat: 'GB/T 7714-2015', language: 'zh', target: '硕士' },"
        " assets: [{ id: 'review-xw', version: '2.5.0' }, { id: 't2-master', version: '1.0.0' }],"
        " paragraphs: [{ i: 0, chapter: '第一章 绪论', text: '人们依赖媒介构建的拟态环境认识世界，拟态环境并非现实。' "
        "},"
        " { i: 1, chapter: '第一章 绪论', text: '也有研究把这一概念称为模拟环境。' }],"
        " stats: { words: 40, chapters: 1, references: 0 } };"
        // Where the host says its service is, with the credential it hands the page.
        " const c = await (async () => { for (let i = 0; i < 100; i++) { const s = await "
        "fetch('/_host/review-service');"
        " if (s.ok) return s.json(); await new Promise((r) => setTimeout(r, 100)); } return null; })();"
        " if (!c) return 'no service'; const auth = { Authorization: 'Bearer ' + c.token };"
        " const s = await fetch(c.url + '/v1/reviews', { method: 'POST', headers: { 'Content-Type':"
        " 'application/json', ...auth }, body: JSON.stringify(body) });"
        " const { id } = await s.json();"
        " for (let i = 0; i < 100; i++) { const r = await (await fetch(c.url + '/v1/reviews/' + id,"
        " { headers: auth })).json();"
        " if (r.status === 'done') return r.result.issues.filter((x) => x.evidence.rule === 'term-variant')"
        ".map((x) => x.location.quote).join('|') + '#' + r.result.meta.assets.map((a) => a.id + ' ' + "
        "a.version).join(',');"
        " await new Promise((r) => setTimeout(r, 50)); } return 'unfinished';");
}

/// The app and its own review service (which also publishes the shipped packs): the asset center is
/// connected with every asset current; pointed at `site`, it installs the newer term list there into
/// the review service, whose next review finds the term only that list knows.
std::vector<script_runner::step> packs_first_run(window_driver& w, const std::string& site) {
    return {
        rendered(w),
        // The app starts its review service as the window opens; the page is used once it answers.
        eval_and_report(w, "health", service_health_script),
        click_text(w, ".side .nav-item", "评审资产"),
        asset_center_state(w, "default", "人文社科通用术语库"),
        review_with_packs(w, "review_before"),
        click_text(w, ".page-h button", "服务设置"),
        eval_and_report(w, "address",
                        "const input = document.querySelector('.cfg-grid input'); if (!input) return 'missing';"
                        " Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, '" +
                            site +
                            "'); input.dispatchEvent(new Event('input', { bubbles: true }));"
                            " await new Promise((r) => setTimeout(r, 100)); return input.value;"),
        click_text(w, ".asset-cfg button", "保存并同步"),
        eval_and_report(
            w, "offered",
            "for (let i = 0; i < 100 && !document.querySelector('.acard .badge.warn'); i++)"
            " await new Promise((r) => setTimeout(r, 100));"
            " return [...document.querySelectorAll('.acard')].filter((e) => e.querySelector('.badge.warn'))"
            ".map((e) => e.querySelector('.an').innerText + ' ' + e.querySelector('.am').innerText).join('|');"),
        eval_and_report(w, "installed",
                        "window.__toasts = []; new MutationObserver(() => { const t = document.querySelector('.toast');"
                        " if (t?.textContent) window.__toasts.push(t.textContent); }).observe(document.body,"
                        " { subtree: true, childList: true, characterData: true });"
                        " const card = [...document.querySelectorAll('.acard')].find((e) =>"
                        " e.innerText.includes('人文社科通用术语库'));"
                        " card.querySelector('.acard-foot .btn-primary')?.click();"
                        " for (let i = 0; i < 100 && !window.__toasts.some((t) => t.includes('已更新') || "
                        "t.includes('失败') || t.includes('校验')); i++) await new Promise((r) => setTimeout(r, 100));"
                        " return window.__toasts.join(' | ');"),
        review_with_packs(w, "review_after"),
        wait(500),
    };
}

/// After a restart: the installed list is still in use; rolled back from its card, the shipped one serves.
std::vector<script_runner::step> packs_again_run(window_driver& w) {
    return {
        rendered(w),
        click_text(w, ".side .nav-item", "评审资产"),
        asset_center_state(w, "kept", "人文社科通用术语库"),
        review_with_packs(w, "review_kept"),
        eval_and_report(
            w, "rolled_back",
            "const card = [...document.querySelectorAll('.acard')].find((e) =>"
            " e.innerText.includes('人文社科通用术语库'));"
            " const b = [...card.querySelectorAll('button')].find((e) => e.textContent.includes('回退'));"
            " if (!b) return 'missing'; b.click();"
            " for (let i = 0; i < 50 && !document.querySelector('.toast')?.textContent.includes('回退');"
            " i++) await new Promise((r) => setTimeout(r, 100));"
            " await new Promise((r) => setTimeout(r, 300));"
            " return document.querySelector('.toast')?.textContent + '#' + card.innerText.replace(/\\s+/g, ' ');"),
        review_with_packs(w, "review_rolled_back"),
    };
}

std::vector<script_runner::step> tour_run(window_driver& w, const std::string& docx, const std::string& out_dir) {
    static loopback_service service;
    static loopback_service review_service(8788);
    const std::string file_uri = file_uri_of(docx);
    std::vector<script_runner::step> steps{
        rendered(w),
        eval_and_report(w, "errors_hook",
                        "window.__errors = []; window.addEventListener('error', (e) => "
                        "window.__errors.push(String(e.message)));"
                        " return 'ok';"),
        eval_and_report(w, "cross_origin",
                        "const r = await fetch('http://127.0.0.1:" + std::to_string(service.port()) +
                            "/v1/reviews/x', { headers: { 'Idempotency-Key': 'dx-1' } });"
                            " return r.status + ':' + (await r.json()).status;"),
        [](auto next) {
            report("service_saw", service.seen());
            next();
        },
    };
    const char* pages[] = {"工作台", "论文库", "评审资产", "设置"};
    int i = 0;
    for (const char* label : pages) {
        steps.push_back(click_text(w, ".side .nav-item", label));
        steps.push_back(snapshot(w, out_dir + "/page-" + std::to_string(i++) + ".png"));
    }
    steps.push_back(click_text(w, ".side .nav-item", "新建评审"));
    steps.push_back(eval_and_report(w, "drop_zone",
                                    "const r = document.querySelector('.drop-big').getBoundingClientRect();"
                                    " return [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)];"));
    steps.push_back(drop_on_zone(w, file_uri));
    steps.push_back(eval_and_report(w, "after_drop", "return document.querySelector('.nr-file')?.innerText ?? '';"));
    steps.push_back(eval_and_report(w, "summary", "return document.querySelector('.sum-card')?.innerText ?? '';"));
    steps.push_back(snapshot(w, out_dir + "/new-review.png"));
    steps.push_back([](auto next) {
        report("review_service", review_service.port() ? "listening" : "busy");
        next();
    });
    steps.push_back(eval_and_report(
        w, "start_review",
        "const b = [...document.querySelectorAll('button')].find((e) =>"
        " e.textContent.trim() === '开始评审'); if (!b) return 'missing'; b.click();"
        " for (let i = 0; i < 80 && !document.querySelector('.crumb, .page')?.innerText"
        ".includes('83.5'); i++) await new Promise((r) => setTimeout(r, 100));"
        " return document.querySelector('.page')?.innerText.includes('83.5') ? 'opened' : 'not opened';"));
    steps.push_back([](auto next) {
        report("review_service_saw", review_service.seen());
        report("review_service_authorizations", review_service.authorizations());
        next();
    });
    steps.push_back(snapshot(w, out_dir + "/reviewed.png"));
    steps.push_back(click_text(w, "[role=tab]", "报告"));
    steps.push_back(click_text(w, "button", "生成并下载"));
    steps.push_back(wait(1500));
    steps.push_back([](auto next) {
        report("card_downloads", download_listing());
        next();
    });
    steps.push_back(eval_and_report(w, "page_errors", "return window.__errors;"));
    steps.push_back([&w](auto next) {
        report("uri_after_tour", w.current_uri());
        next();
    });
    return steps;
}

/// The asset-service token typed into the asset center: saved, then (in a
/// later run) sent to the service, and never kept in local storage.
std::vector<script_runner::step> token_run(window_driver& w, bool first, guint16 port) {
    static loopback_service asset_service(port);
    const std::string address = "http://127.0.0.1:" + std::to_string(port);
    std::vector<script_runner::step> steps{
        eval_and_report(w, "rendered",
                        "for (let i = 0; i < 100 && !document.querySelector('.side'); i++)"
                        " await new Promise((r) => setTimeout(r, 50)); return !!document.querySelector('.side');"),
        [](auto next) {
            report("asset_service", asset_service.port() ? "listening" : "busy");
            next();
        },
    };
    if (first) {
        steps.push_back(click_text(w, ".side .nav-item", "评审资产"));
        steps.push_back(click_text(w, "button", "服务设置"));
        steps.push_back(eval_and_report(
            w, "typed",
            "const set = (label, value) => { const input = [...document.querySelectorAll('.asset-cfg label')]"
            " .find((l) => l.textContent.includes(label)).querySelector('input');"
            " Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, value);"
            " input.dispatchEvent(new Event('input', { bubbles: true })); };"
            " set('资产服务地址', '" +
                address + "'); set('访问令牌', 'tok-ui-42'); return 'ok';"));
        steps.push_back(click_text(w, "button", "保存并同步"));
        steps.push_back(wait(1500));
    } else {
        // The start check runs once the page has settled; it is given a generous while under load.
        steps.push_back([](std::function<void()> next) {
            when([] { return !asset_service.authorizations().empty(); }, std::move(next), 150);
        });
    }
    steps.push_back(eval_and_report(w, "token_in_storage",
                                    "return JSON.stringify(Object.entries(localStorage)).includes('tok-ui-42');"));
    steps.push_back(eval_and_report(
        w, "stored_address", "return JSON.parse(localStorage.getItem('inkwren.server') ?? '{}').baseUrl ?? '';"));
    steps.push_back([](auto next) {
        report("authorizations", asset_service.authorizations());
        report("asset_requests", asset_service.seen());
        next();
    });
    return steps;
}

/// The app's web view, found among the toplevel windows.
WebKitWebView* app_view() {
    GList* windows = gtk_window_list_toplevels();
    WebKitWebView* view = nullptr;
    for (GList* w = windows; w && !view; w = w->next) {
        GtkWidget* child = gtk_bin_get_child(GTK_BIN(w->data));
        if (child && WEBKIT_IS_WEB_VIEW(child)) view = WEBKIT_WEB_VIEW(child);
    }
    g_list_free(windows);
    return view;
}

/// What page script must not get from the host: the bridge from a page of
/// another origin in the app's web context, a window per window.open call in
/// one click handler, and a document made from an object URL.
std::vector<script_runner::step> guard_run(window_driver& w, const std::vector<std::string>& opened) {
    return {
        eval_and_report(w, "rendered",
                        "for (let i = 0; i < 100 && !document.querySelector('.side'); i++)"
                        " await new Promise((r) => setTimeout(r, 50)); return !!document.querySelector('.side');"),
        eval_and_report(
            w, "own_put",
            "return (await fetch('/_host/secret/asset-token', { method: 'PUT', body: 'tok-own' })).status;"),
        eval_and_report(w, "own_get", "return (await fetch('/_host/secret/asset-token')).status;"),
        // A page of another origin sharing the app's web context tries to replace and delete the token.
        [](auto next) {
            WebKitWebView* view = app_view();
            auto* foreign = WEBKIT_WEB_VIEW(
                g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", webkit_web_view_get_context(view), nullptr));
            g_object_ref_sink(foreign);
            webkit_web_view_load_html(foreign,
                                      "<script>const t = 'app://main/_host/secret/asset-token';"
                                      " fetch(t, { method: 'PUT', body: 'stolen' }).catch(() => {});"
                                      " fetch(t, { method: 'PUT', body: 'stolen', mode: 'no-cors' }).catch(() => {});"
                                      " fetch(t, { method: 'DELETE' }).catch(() => {});</script>",
                                      "http://127.0.0.1:9/");
            after(2000, [foreign, next] {
                g_object_unref(foreign);
                next();
            });
        },
        eval_and_report(w, "after_foreign",
                        "const r = await fetch('/_host/secret/asset-token'); return r.status + ':' + await r.text();"),
        eval_and_report(w, "burst_button",
                        "const b = document.createElement('button'); b.id = 'burst'; b.textContent = 'burst';"
                        " b.style.cssText = 'position:fixed;left:0;top:0;width:240px;height:120px;z-index:2147483647';"
                        " b.onclick = () => { for (let i = 0; i < 20; i++) window.open('https://example.org/' + i, "
                        "'_blank'); };"
                        " document.body.append(b); return 'ok';"),
        [&w, &opened](auto next) {
            auto [ox, oy] = w.content_origin();
            run_xdotool({"mousemove", std::to_string(ox + 120), std::to_string(oy + 60), "sleep", "0.2", "click", "1"});
            after(2000, [&opened, next] {
                report("opens_after_click", std::to_string(opened.size()));
                next();
            });
        },
        // Script clicking the button is no user action.
        eval_and_report(w, "scripted_click", "document.getElementById('burst').click(); return 'ok';"),
        wait(500),
        [&opened](auto next) {
            report("opens_after_script", std::to_string(opened.size()));
            next();
        },
        eval_and_report(
            w, "blob_document",
            "location.href = URL.createObjectURL(new Blob(['<title>owned</title>'], { type: 'text/html' }));"
            " return 'asked';"),
        wait(1500),
        [&w](auto next) {
            report("uri_after_blob", w.current_uri());
            next();
        },
        eval_and_report(w, "title_after_blob", "return document.title;"),
    };
}

/// This process and all its descendants.
std::set<int> family_pids() {
    namespace fs = std::filesystem;
    std::set<int> family{static_cast<int>(getpid())};
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& entry : fs::directory_iterator("/proc")) {
            const std::string name = entry.path().filename();
            if (name.find_first_not_of("0123456789") != std::string::npos) continue;
            std::ifstream stat(entry.path() / "stat");
            std::string line;
            std::getline(stat, line);
            const auto close = line.rfind(')');
            if (close == std::string::npos) continue;
            std::istringstream rest(line.substr(close + 2));
            char state;
            int ppid;
            rest >> state >> ppid;
            if (family.contains(ppid) && family.insert(std::stoi(name)).second) grew = true;
        }
    }
    return family;
}

/// Resident and proportional memory (kB) of this process and all its descendants.
std::pair<long, long> family_memory_kb() {
    long rss = 0, pss = 0;
    for (int pid : family_pids()) {
        std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
        std::string key;
        std::getline(rollup, key);  // the address-range header
        long value;
        std::string unit;
        while (rollup >> key >> value >> unit) {
            if (key == "Rss:") rss += value;
            if (key == "Pss:") pss += value;
        }
    }
    return {rss, pss};
}

/// The engine's own start marks, in ms since this process began (its wall-clock start is wall_start_ms):
/// where the page's time origin falls, when the document and the script were done, when the sidebar
/// existed, and the first contentful paint.
std::vector<script_runner::step> marks_run(window_driver& w, double wall_start_ms) {
    return {
        eval_and_report(
            w, "marks",
            "for (let i = 0; i < 200 && !document.querySelector('.side .nav-item'); i++)"
            " await new Promise((r) => setTimeout(r, 5));"
            " const sidebar = performance.now();"
            " for (let i = 0; i < 100 && !performance.getEntriesByName('first-contentful-paint').length; i++)"
            " await new Promise((r) => setTimeout(r, 10));"
            " const nav = performance.getEntriesByType('navigation')[0] ?? {};"
            " const fcp = performance.getEntriesByName('first-contentful-paint')[0];"
            " const at = (t) => t === undefined ? null : Math.round(performance.timeOrigin + t - " +
                std::to_string(wall_start_ms) +
                ");"
                " return { time_origin: at(0), response_end: at(nav.responseEnd), dom_content_loaded:"
                " at(nav.domContentLoadedEventEnd), load: at(nav.loadEventEnd), sidebar_in_dom_by: at(sidebar),"
                " first_contentful_paint: at(fcp?.startTime) };"),
    };
}

std::vector<script_runner::step> bench_run(window_driver&, std::chrono::steady_clock::time_point start) {
    const auto load_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    report("load_ms", std::to_string(load_ms));
    return {
        wait(2000),
        [](auto next) {
            auto [rss, pss] = family_memory_kb();
            report("rss_kb", std::to_string(rss));
            report("pss_kb", std::to_string(pss));
            next();
        },
    };
}

/// Starts the interface script as the analysis worker, as the page does, and hands it packages built in
/// the page; meanwhile the page counts its longest gap between frames.
constexpr const char* analysis_harness = R"js(
const script = document.querySelector('script[type=module]').src;
const table = new Int32Array(256);
for (let n = 0; n < 256; n++) { let c = n; for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1; table[n] = c; }
const crcOf = (crc, b) => { let c = ~crc; for (let i = 0; i < b.length; i++) c = table[(c ^ b[i]) & 0xff] ^ (c >>> 8); return ~c >>> 0; };
// A one-entry package whose main part is `count` repeats of `piece` between a head and a tail.
window.__bomb = async (head, piece, count, tail, wrongCrc) => {
  const enc = new TextEncoder();
  const parts = [enc.encode(head)];
  const unit = enc.encode(piece.repeat(1024));
  for (let k = 0; k < count / 1024; k++) parts.push(unit);
  parts.push(enc.encode(tail));
  let crc = 0, size = 0;
  for (const p of parts) { crc = crcOf(crc, p); size += p.length; }
  if (wrongCrc) crc = (crc ^ 1) >>> 0;
  const data = new Uint8Array(await new Response(new Blob(parts).stream().pipeThrough(new CompressionStream('deflate-raw'))).arrayBuffer());
  const name = enc.encode('word/document.xml');
  const local = new DataView(new ArrayBuffer(30)), central = new DataView(new ArrayBuffer(46)), end = new DataView(new ArrayBuffer(22));
  local.setUint32(0, 0x04034b50, true); local.setUint16(4, 20, true); local.setUint16(8, 8, true); local.setUint32(14, crc, true);
  local.setUint32(18, data.length, true); local.setUint32(22, size, true); local.setUint16(26, name.length, true);
  central.setUint32(0, 0x02014b50, true); central.setUint16(4, 20, true); central.setUint16(6, 20, true); central.setUint16(10, 8, true);
  central.setUint32(16, crc, true); central.setUint32(20, data.length, true); central.setUint32(24, size, true); central.setUint16(28, name.length, true);
  const dirAt = 30 + name.length + data.length;
  end.setUint32(0, 0x06054b50, true); end.setUint16(8, 1, true); end.setUint16(10, 1, true);
  end.setUint32(12, 46 + name.length, true); end.setUint32(16, dirAt, true);
  return new Uint8Array(await new Blob([local.buffer, name, data, central.buffer, name, end.buffer]).arrayBuffer());
};
window.__analyseInWorker = (name, bytes) => new Promise((resolve) => {
  const worker = new Worker(script, { type: 'module' });
  let gap = 0, last = performance.now(), running = true;
  const frame = (t) => { gap = Math.max(gap, t - last); last = t; if (running) requestAnimationFrame(frame); };
  requestAnimationFrame(frame);
  const started = performance.now();
  const finish = (reply) => { running = false; worker.terminate();
    resolve(JSON.stringify({ reply, gapMs: Math.round(gap), ms: Math.round(performance.now() - started) })); };
  worker.onmessage = (e) => finish(e.data.result.ok ? 'ok' : e.data.result.message);
  worker.onerror = (e) => finish('worker error: ' + e.message);
  setTimeout(() => finish('timeout'), 40000);
  worker.postMessage({ id: 1, name, size: bytes.length, bytes: bytes.buffer }, [bytes.buffer]);
});
return 'ready';
)js";

std::vector<script_runner::step> analysis_run(window_driver& w) {
    const std::string head =
        "<?xml version=\"1.0\"?><w:document "
        "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>";
    const std::string tail = "</w:body></w:document>";
    const auto bomb = [&](const std::string& piece, long count, bool wrong_crc = false) {
        return "const bytes = await window.__bomb('" + head + "', '" + piece + "', " + std::to_string(count) + ", '" +
               tail + "', " + (wrong_crc ? "true" : "false") +
               "); return await window.__analyseInWorker('bomb.docx', bytes);";
    };
    return {
        eval_and_report(w, "root_children",
                        "for (let i = 0; i < 100 && !document.getElementById('root').childElementCount; i++)"
                        " await new Promise((r) => setTimeout(r, 50));"
                        " return document.getElementById('root').childElementCount;"),
        eval_and_report(w, "harness", analysis_harness),
        eval_and_report(w, "old_format", "return await window.__analyseInWorker('a.doc', new Uint8Array(4));"),
        eval_and_report(w, "paragraphs_60mib", bomb("<w:p><w:r><w:t>段落</w:t></w:r></w:p>", 60L * 1024 * 1024 / 38)),
        eval_and_report(w, "wrong_crc", bomb("<w:p><w:r><w:t>段落</w:t></w:r></w:p>", 1024, true)),
    };
}

/// The engine's web processes among this process's descendants.
std::vector<int> web_processes() {
    std::vector<int> found;
    for (int pid : family_pids()) {
        std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
        std::string name;
        std::getline(comm, name);
        if (name.starts_with("WebKitWebProces")) found.push_back(pid);
    }
    return found;
}

/// A "Vm…:" figure (kB) of /proc/<pid>/status, summed over the processes.
long status_kb(const std::vector<int>& pids, const std::string& key) {
    long total = 0;
    for (int pid : pids) {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.starts_with(key)) total += std::atol(line.c_str() + key.size());
        }
    }
    return total;
}

std::string base64_of_file(const std::string& path) {
    gchar* data = nullptr;
    gsize length = 0;
    if (!g_file_get_contents(path.c_str(), &data, &length, nullptr)) return "";
    gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(data), length);
    std::string text = encoded;
    g_free(encoded);
    g_free(data);
    return text;
}

/// Keeps a file's bytes in the page, and drops them on the new-review page's zone as a File, as a browser
/// delivers a drop; a drop resolves once the zone is no longer busy, with the longest frame gap meanwhile.
constexpr const char* drop_harness = R"js(
window.__files = {};
window.__keep = (key, b64) => {
  const text = atob(b64);
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
  window.__files[key] = bytes;
  return bytes.length;
};
window.__drop = (key) => new Promise((resolve) => {
  const zone = document.querySelector('[data-testid="drop-zone"]');
  let gap = 0, last = performance.now(), running = true, sawBusy = false;
  const frame = (t) => { gap = Math.max(gap, t - last); last = t; if (running) requestAnimationFrame(frame); };
  requestAnimationFrame(frame);
  const finish = (outcome) => {
    running = false;
    observer.disconnect();
    const alerts = [...document.querySelectorAll('[role=alert]')];
    const ms = /· (\d+) ms/.exec(zone.innerText);
    const measured = performance.getEntriesByName('inkwren:analysis');
    resolve({ outcome, alerts: alerts.length, message: alerts.map((a) => a.innerText).join('|'),
              parsedMs: ms ? Number(ms[1]) : null, gapMs: Math.round(gap),
              bytesMs: measured.length ? Math.round(measured[measured.length - 1].duration) : null });
  };
  const observer = new MutationObserver(() => {
    if (zone.getAttribute('aria-busy') === 'true') sawBusy = true;
    else if (sawBusy) finish('settled');
  });
  observer.observe(zone, { attributes: true, attributeFilter: ['aria-busy'] });
  const transfer = new DataTransfer();
  transfer.items.add(new File([window.__files[key]], key + '.docx'));
  zone.dispatchEvent(new DragEvent('dragover', { dataTransfer: transfer, bubbles: true, cancelable: true }));
  zone.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
  setTimeout(() => finish('timeout'), 40000);
});
return 'ready';
)js";

/// The new-review page, once the interface has drawn, with the drop harness in it.
std::vector<script_runner::step> on_new_review_page(window_driver& w) {
    return {
        eval_and_report(w, "root_children",
                        "for (let i = 0; i < 100 && !document.getElementById('root').childElementCount; i++)"
                        " await new Promise((r) => setTimeout(r, 50));"
                        " return document.getElementById('root').childElementCount;"),
        click_text(w, "aside.side .nav-item", "新建评审"),
        eval_and_report(w, "harness", drop_harness),
    };
}

/// Puts the package's bytes in the page under `key`, ready for `window.__drop`.
script_runner::step keep_package(window_driver& w, const std::string& key, const std::string& path) {
    return eval_and_report(w, "bytes:" + key, "return window.__keep('" + key + "', '" + base64_of_file(path) + "');");
}

/// The web processes, their peak resident memory forgotten ("5"), so that the next reading counts from now.
std::vector<int> reset_web_peak() {
    const auto pids = web_processes();
    for (int pid : pids) std::ofstream("/proc/" + std::to_string(pid) + "/clear_refs") << "5";
    return pids;
}

std::vector<script_runner::step> drop_file_run(window_driver& w, const std::string& file) {
    auto steps = on_new_review_page(w);
    steps.push_back(keep_package(w, "dropped", file));
    steps.push_back(eval_and_report(w, "drop", "return await window.__drop('dropped');"));
    return steps;
}

std::vector<script_runner::step> analysis_figures_run(window_driver& w, const std::string& dir) {
    auto steps = on_new_review_page(w);
    for (const std::string key : {"bomb", "thesis-150k", "thesis-600k"})
        steps.push_back(keep_package(w, key, dir + "/" + key + ".docx"));
    // The bomb first, from a settled page: the peak is counted from here.
    steps.push_back(wait(1000));
    steps.push_back([](auto next) {
        const auto pids = reset_web_peak();
        report("web_processes", std::to_string(pids.size()));
        report("web_rss_before_kb", std::to_string(status_kb(pids, "VmRSS:")));
        next();
    });
    steps.push_back(eval_and_report(w, "bomb", "return await window.__drop('bomb');"));
    steps.push_back([](auto next) {
        const auto pids = web_processes();
        report("web_peak_kb", std::to_string(status_kb(pids, "VmHWM:")));
        report("web_rss_after_kb", std::to_string(status_kb(pids, "VmRSS:")));
        next();
    });
    // Each thesis: the first analysis, then runs of the warm worker.
    for (const std::string key : {"thesis-150k", "thesis-600k"}) {
        steps.push_back(eval_and_report(w, key,
                                        "const runs = []; for (let i = 0; i < 8; i++) {"
                                        // Each drop on a page done drawing the last result, as a user's would be.
                                        " await new Promise((r) => setTimeout(r, 500));"
                                        " runs.push(await window.__drop('" +
                                            key + "')); } return runs;"));
    }
    return steps;
}

std::vector<script_runner::step> drops_run(window_driver& w, const std::string& dir) {
    auto steps = on_new_review_page(w);
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.path().extension() == ".docx") names.insert(entry.path().stem().string());
    for (const auto& name : names) {
        // Each from a settled page, its bytes in the page first: the peak is counted from just before the drop.
        steps.push_back(keep_package(w, name, dir + "/" + name + ".docx"));
        steps.push_back(wait(500));
        steps.push_back([name](auto next) {
            const auto pids = reset_web_peak();
            report("rss_before_kb:" + name, std::to_string(status_kb(pids, "VmRSS:")));
            next();
        });
        steps.push_back(eval_and_report(
            w, "drop:" + name,
            "const r = await window.__drop('" + name + "'); delete window.__files['" + name + "']; return r;"));
        steps.push_back([name](auto next) {
            report("peak_kb:" + name, std::to_string(status_kb(web_processes(), "VmHWM:")));
            next();
        });
    }
    return steps;
}

/// Drops a kept package on the new-review page, starts its review as soon as the analysis is on the page, and
/// follows it to the detail page: from the drop event, when the analysis settled, when the review began, the
/// page's review marks (submission, acceptance, status answers, result, paper handed to the store), when the
/// detail page's score card was first painted, and, after a click on its issues tab, when the first issue row
/// was painted. A paint is the second animation frame after the element appears: the first one draws it.
constexpr const char* review_figures_harness = R"js(
const painted = (selector) => new Promise((resolve) => {
  const seen = () => {
    if (!document.querySelector(selector)) return false;
    const dom = performance.now();
    requestAnimationFrame(() => requestAnimationFrame(() => resolve({ dom, paint: performance.now() })));
    return true;
  };
  if (seen()) return;
  const observer = new MutationObserver(() => { if (seen()) observer.disconnect(); });
  observer.observe(document.body, { subtree: true, childList: true });
  setTimeout(() => { observer.disconnect(); resolve(null); }, 60000);
});
const clickText = (selector, text) =>
  [...document.querySelectorAll(selector)].find((e) => e.textContent.trim().includes(text))?.click();
const lastMark = (name) => performance.getEntriesByName(name).at(-1)?.startTime ?? null;
window.__reviewDrop = async (key) => {
  clickText('aside.side .nav-item', '新建评审');
  await new Promise((r) => setTimeout(r, 500));
  for (const name of ['submit', 'accepted', 'status', 'result', 'shown']) performance.clearMarks('inkwren:review-' + name);
  const dropped = performance.now();
  const drop = await window.__drop(key);
  const analysed = performance.now();
  const card = painted('.score-card');
  clickText('button', '开始评审');
  const clicked = performance.now();
  const drawn = await card;
  let rows = null;
  if (drawn) {
    const row = painted('.issue-row');
    const tabAt = performance.now();
    clickText('[role=tab]', '问题');
    const r = await row;
    rows = r && { tabAt, ...r };
  }
  const at = (t) => (t === null || t === undefined ? null : Math.round(t - dropped));
  return { drop: drop.outcome, bytesMs: drop.bytesMs, analysed: at(analysed), clicked: at(clicked),
           submit: at(lastMark('inkwren:review-submit')), accepted: at(lastMark('inkwren:review-accepted')),
           statuses: performance.getEntriesByName('inkwren:review-status').map((e) => at(e.startTime)),
           result: at(lastMark('inkwren:review-result')), shown: at(lastMark('inkwren:review-shown')),
           cardDom: at(drawn?.dom), cardPaint: at(drawn?.paint),
           rowsTab: at(rows?.tabAt), rowsDom: at(rows?.dom), rowsPaint: at(rows?.paint) };
};
return 'ready';
)js";

/// Started as the app is (its own review service, with its credential): each thesis `<dir>/thesis-*.docx`
/// dropped and reviewed `runs` times in turn, each drop from a settled page, the timings of each.
std::vector<script_runner::step> review_figures_run(window_driver& w, const std::string& dir, int runs) {
    auto steps = on_new_review_page(w);
    steps.push_back(eval_and_report(w, "health", service_health_script));
    steps.push_back(eval_and_report(w, "review_harness", review_figures_harness));
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.path().extension() == ".docx") names.insert(entry.path().stem().string());
    for (const auto& name : names) {
        steps.push_back(keep_package(w, name, dir + "/" + name + ".docx"));
        steps.push_back(eval_and_report(w, "review:" + name,
                                        "const runs = []; for (let i = 0; i < " + std::to_string(runs) +
                                            "; i++) { await new Promise((r) => setTimeout(r, 800));"
                                            " runs.push(await window.__reviewDrop('" +
                                            name + "')); } delete window.__files['" + name + "']; return runs;"));
    }
    return steps;
}

/// One analysis worker started from the interface script, as the page starts it, warmed as the page warms
/// it; each request is timed from its post to the answer back on the page (the bytes handed over, the result
/// cloned back). `format` false asks for the analysis without the formatting digest.
constexpr const char* digest_harness = R"js(
const script = document.querySelector('script[type=module]').src;
const worker = new Worker(script, { type: 'module', name: 'analysis' });
worker.postMessage({ warmUp: true });
let next = 0;
window.__timedAnalysis = (key, format) => new Promise((resolve) => {
  const bytes = window.__files[key].slice();
  const id = (next += 1);
  const started = performance.now();
  const answered = (e) => {
    if (e.data.id !== id) return;
    worker.removeEventListener('message', answered);
    const r = e.data.result;
    resolve({ ms: Math.round((performance.now() - started) * 10) / 10, ok: r.ok,
              digest: r.ok && r.value.format !== undefined });
  };
  worker.addEventListener('message', answered);
  const request = { id, name: key + '.docx', size: bytes.length, bytes: bytes.buffer };
  if (format === false) request.format = false;
  worker.postMessage(request, [bytes.buffer]);
});
return 'ready';
)js";

/// Each thesis `<dir>/thesis-*.docx` analysed `runs` times with the digest and `runs` times without, the
/// two kinds taking turns so that both see the same machine.
std::vector<script_runner::step> digest_figures_run(window_driver& w, const std::string& dir, int runs) {
    auto steps = on_new_review_page(w);
    steps.push_back(eval_and_report(w, "digest_harness", digest_harness));
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.path().extension() == ".docx") names.insert(entry.path().stem().string());
    for (const auto& name : names) {
        steps.push_back(keep_package(w, name, dir + "/" + name + ".docx"));
        steps.push_back(eval_and_report(w, "digest:" + name,
                                        "const on = [], off = []; for (let i = 0; i < " + std::to_string(runs) +
                                            "; i++) { await new Promise((r) => setTimeout(r, 200));"
                                            " on.push(await window.__timedAnalysis('" +
                                            name +
                                            "', true)); await new Promise((r) => setTimeout(r, 200));"
                                            " off.push(await window.__timedAnalysis('" +
                                            name + "', false)); } return { on, off };"));
    }
    return steps;
}

/// Milliseconds from this process's exec to now, to the kernel's clock tick (its start time in /proc).
double ms_since_exec() {
    std::ifstream stat("/proc/self/stat");
    std::string line;
    std::getline(stat, line);
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    std::string field;
    for (int k = 3; k <= 22 && rest >> field; ++k) {
    }
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    const double started_ms = std::stod(field) * 1000.0 / double(sysconf(_SC_CLK_TCK));
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6 - started_ms;
}

/// Where a first start spends its time, host side and page side, in ms since exec: the page's own marks
/// (its time origin, the entry document's answer, the script run, the sidebar in the document, the first
/// contentful paint), reported beside what main() measured before the page existed.
std::vector<script_runner::step> start_parts_run(window_driver& w, double exec_to_main_ms, double wall_main_ms) {
    return {
        eval_and_report(
            w, "page_parts",
            "for (let i = 0; i < 400 && !document.querySelector('.side .nav-item'); i++)"
            " await new Promise((r) => setTimeout(r, 5));"
            " const sidebar = performance.now();"
            " await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));"
            " const painted = performance.now();"
            " for (let i = 0; i < 100 && !performance.getEntriesByName('first-contentful-paint').length; i++)"
            " await new Promise((r) => setTimeout(r, 10));"
            " const nav = performance.getEntriesByType('navigation')[0] ?? {};"
            " const fcp = performance.getEntriesByName('first-contentful-paint')[0];"
            " const at = (t) => t === undefined ? null : Math.round(performance.timeOrigin + t - " +
                std::to_string(wall_main_ms - exec_to_main_ms) +
                ");"
                " return { time_origin: at(0), response_end: at(nav.responseEnd),"
                " script_start: at(performance.getEntriesByName('app:start')[0]?.startTime),"
                " dom_content_loaded: at(nav.domContentLoadedEventEnd), sidebar_in_dom: at(sidebar),"
                " sidebar_painted: at(painted), first_contentful_paint: at(fcp?.startTime) };"),
    };
}

/// Makes the check report twice from the detail page and the polish report once from its
/// reports tab, through the page's own buttons.
std::vector<script_runner::step> reports_run(window_driver& w) {
    const auto save_with = [](const std::string& find_button) {
        return "const before = document.querySelector('.toast')?.textContent ?? ''; const b = " + find_button +
               "; if (!b) return 'missing';"
               // A user waits for a button that is busy; so does the probe.
               " for (let i = 0; i < 400 && b.disabled; i++) await new Promise((r) => setTimeout(r, 50));"
               " const start = performance.now(); b.click();"
               " for (let i = 0; i < 400; i++) { const t = document.querySelector('.toast')?.textContent ?? '';"
               " if (t !== before && (t.startsWith('已保存') || t.includes('失败')))"
               " { window.__pdfMs = Math.round(performance.now() - start); return t; }"
               " await new Promise((r) => setTimeout(r, 50)); } return 'no answer';";
    };
    const std::string save_report = save_with(
        "[...document.querySelectorAll('.detail-h .acts button')].find((e) => e.textContent.trim() === '下载报告')");
    const std::string save_polish = save_with(
        "[...document.querySelectorAll('.rep')].find((e) => e.querySelector('h4')?.textContent === '结构及润色报告')"
        "?.querySelector('.rep-acts button')");
    return {
        eval_and_report(w, "root_children",
                        "for (let i = 0; i < 100 && !document.getElementById('root').childElementCount; i++)"
                        " await new Promise((r) => setTimeout(r, 50));"
                        " return document.getElementById('root').childElementCount;"),
        click_text(w, ".side .nav-item", "论文库"),
        click_text(w, ".pcard-title", "短视频平台算法推荐"),
        eval_and_report(w, "first_pdf", save_report),
        eval_and_report(w, "first_pdf_ms", "return window.__pdfMs;"),
        eval_and_report(w, "second_pdf", save_report),
        eval_and_report(w, "second_pdf_ms", "return window.__pdfMs;"),
        eval_and_report(w, "card_facts",
                        "document.querySelector('.tabs .tab:nth-child(3)').click();"
                        " await new Promise((r) => setTimeout(r, 300));"
                        " return document.querySelector('.rep-meta')?.textContent ?? '';"),
        eval_and_report(w, "polish_pdf", save_polish),
        eval_and_report(w, "polish_facts",
                        "await new Promise((r) => setTimeout(r, 300));"
                        " return document.querySelectorAll('.rep-meta')[1]?.textContent ?? '';"),
        [](auto next) {
            report("downloads", download_listing());
            next();
        },
    };
}

/// Chooses `value` in the settings page's drop-down named `label`, as a user's pick reaches the page.
script_runner::step choose_default(window_driver& w, const std::string& label, const std::string& value) {
    return eval_and_report(w, "chose:" + label,
                           "const s = document.querySelector('select[aria-label=\"" + label +
                               "\"]'); if (!s) return 'missing';"
                               " Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(s, '" +
                               value +
                               "'); s.dispatchEvent(new Event('change', { bubbles: true }));"
                               " await new Promise((r) => setTimeout(r, 300)); return s.value;");
}

/// The four review defaults as the settings page shows them, "|"-separated.
script_runner::step read_defaults(window_driver& w, const std::string& key) {
    return eval_and_report(w, key,
                           "return ['默认目标层级', '默认学科', '学校格式规范', '默认参考文献格式'].map((l) =>"
                           " document.querySelector(`select[aria-label=\"${l}\"]`)?.value ?? 'missing').join('|');");
}

/// Review defaults chosen on the settings page, to be found again after a restart.
std::vector<script_runner::step> defaults_first_run(window_driver& w) {
    return {
        rendered(w),
        click_text(w, ".side .nav-item", "设置"),
        choose_default(w, "默认目标层级", "博士"),
        choose_default(w, "默认学科", "社会学"),
        choose_default(w, "学校格式规范", "宁夏大学学位论文格式"),
        choose_default(w, "默认参考文献格式", "GB/T 7714-2025"),
        read_defaults(w, "chosen"),
        // Every change is written when it happens; this only lets the write end before closing.
        wait(500),
    };
}

/// Starts the review of the file on the new-review page and watches the toasts from then on.
std::vector<script_runner::step> drop_and_start(window_driver& w, const std::string& docx) {
    return {
        click_text(w, ".side .nav-item", "新建评审"),
        hand_over_as_drop(w, docx, ".drop-big"),
        wait_for_analysis(w, "analysed", std::filesystem::path(docx).filename()),
        eval_and_report(w, "page_choices",
                        "return [...document.querySelectorAll('.tpl.on b, .sum-card .kv')].map((e) =>"
                        " e.textContent).join('|');"),
        eval_and_report(w, "watch",
                        "window.__toasts = []; new MutationObserver(() => { const t = document.querySelector('.toast');"
                        " if (t?.textContent) window.__toasts.push(t.textContent); }).observe(document.body, "
                        "{ subtree: true, childList: true, characterData: true }); return 'on';"),
        click_text(w, ".sum-card button", "开始评审"),
    };
}

/// After a restart: the defaults read back and a review started from them; the submission the review
/// port received, and the detection report saved once after the review.
std::vector<script_runner::step> defaults_again_run(window_driver& w, const std::string& docx) {
    static loopback_service review_service(8788);
    std::vector<script_runner::step> steps{
        rendered(w),
        click_text(w, ".side .nav-item", "设置"),
        read_defaults(w, "defaults"),
    };
    for (auto& step : drop_and_start(w, docx)) steps.push_back(std::move(step));
    steps.push_back(toasts_until(w, "reviewed", "检测报告已自动保存"));
    steps.push_back([](auto next) {
        report("submitted", loopback_service::submitted);
        report("downloads", download_listing());
        next();
    });
    // Seeing the paper again saves nothing more.
    steps.push_back(click_text(w, ".side .nav-item", "论文库"));
    steps.push_back(click_text(w, ".pcard-title", "默认样稿"));
    steps.push_back(wait(3000));
    steps.push_back([](auto next) {
        report("downloads_later", download_listing());
        next();
    });
    return steps;
}

/// The file reviewed with no review service to be had: the simulated result, and no report saved for it.
std::vector<script_runner::step> simulated_run(window_driver& w, const std::string& docx) {
    std::vector<script_runner::step> steps{rendered(w)};
    for (auto& step : drop_and_start(w, docx)) steps.push_back(std::move(step));
    steps.push_back(toasts_until(w, "simulated", "模拟结果"));
    steps.push_back(wait(3000));
    steps.push_back([](auto next) {
        report("downloads", download_listing());
        next();
    });
    return steps;
}

}  // namespace

int main(int argc, char** argv) {
    const auto start = std::chrono::steady_clock::now();
    const double wall_start_ms = double(g_get_real_time()) / 1000.0;
    const double exec_to_main_ms = ms_since_exec();
    const auto since_exec = [&] {
        return exec_to_main_ms +
               std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    if (argc < 2) return 2;
    const std::string scenario = argv[1];
    if (scenario == "opened" && argc < 5) return 2;
    if (scenario == "sizes") {
        for (const auto* file : duskfern::embedded_files())
            std::printf("%s stored=%zu served=%zu\n", std::string(file->path).c_str(), file->compressed.size(),
                        file->size);
        return 0;
    }
    const std::string drop_file = argc > 2 ? argv[2] : "";
    const int runs = argc > 3 ? std::atoi(argv[3]) : 0;  // the figures scenarios' runs of each file
    auto config = duskfern::build_config(duskfern::embedded_files());
    if (!config) {
        std::fprintf(stderr, "%s\n", config.error().c_str());
        return 1;
    }
    std::unique_ptr<script_runner> runner;
    duskfern::run_hooks hooks;
    // Only these scenarios run as the app does: one instance, its files, its review service.
    const bool as_app = scenario == "opened" || scenario == "unavailable" || scenario == "stopped-twice" ||
                        scenario == "packs-first" || scenario == "packs-again" || scenario == "review-figures" ||
                        scenario == "start-parts";
    const bool start_parts = scenario == "start-parts";
    if (start_parts) report("main_ms", std::to_string(exec_to_main_ms));
    duskfern::app_session session(
        config->metadata, scenario == "opened" ? std::vector<std::string>{drop_file} : std::vector<std::string>{},
        {.single_instance = as_app, .review_service = as_app});
    if (session.handed_over()) {
        report("handed_over", "1");
        return 4;
    }
    if (start_parts) report("session_ms", std::to_string(since_exec()));
    session.attach(hooks);
    // Run without the app's session, the page is told the fixed port and the probe's credential, as
    // the host tells it its own service: the tests start the service there with that credential.
    if (!as_app)
        hooks.review_service = [] {
            return std::optional<duskfern::review_service_address>({"http://127.0.0.1:8788", probe_review_credential});
        };
    std::vector<std::string> opened;  // addresses the window would have handed to the browser
    if (scenario == "guard")
        hooks.open_in_browser = [&](const std::string& uri) {
            opened.push_back(uri);
            return true;
        };
    if (start_parts) {
        // GTK's own start (the display, settings, theme) timed apart; the window's later call finds it done.
        gtk_init_check(nullptr, nullptr);
        report("gtk_init_ms", std::to_string(since_exec()));
        hooks.on_created = [since_exec, earlier = hooks.on_created](duskfern::window_handle& w) {
            report("window_created_ms", std::to_string(since_exec()));
            if (earlier) earlier(w);
        };
    }
    auto driver = duskfern::drive_window(hooks, [&](window_driver& w) {
        if (start_parts) report("loaded_ms", std::to_string(since_exec()));
        auto steps = scenario == "first"              ? first_run(w, drop_file)
                     : scenario == "bench"            ? bench_run(w, start)
                     : scenario == "tour"             ? tour_run(w, drop_file, argc > 3 ? argv[3] : "/tmp")
                     : scenario == "review"           ? review_run(w, drop_file)
                     : scenario == "guard"            ? guard_run(w, opened)
                     : scenario == "opened"           ? opened_run(w, drop_file, argv[3], argv[4])
                     : scenario == "unavailable"      ? unavailable_run(w)
                     : scenario == "stopped-twice"    ? stopped_twice_run(w)
                     : scenario == "marks"            ? marks_run(w, wall_start_ms)
                     : scenario == "keep-first"       ? keep_first_run(w, drop_file)
                     : scenario == "keep-again"       ? keep_again_run(w)
                     : scenario == "look"             ? look_run(w)
                     : scenario == "keep-cleared"     ? keep_cleared_run(w)
                     : scenario == "analysis"         ? analysis_run(w)
                     : scenario == "analysis-figures" ? analysis_figures_run(w, drop_file)
                     : scenario == "drops"            ? drops_run(w, drop_file)
                     : scenario == "drop-file"        ? drop_file_run(w, drop_file)
                     : scenario == "review-figures"   ? review_figures_run(w, drop_file, runs > 0 ? runs : 5)
                     : scenario == "digest-figures"   ? digest_figures_run(w, drop_file, runs > 0 ? runs : 10)
                     : scenario == "start-parts"      ? start_parts_run(w, exec_to_main_ms, wall_start_ms)
                     : scenario == "reports"          ? reports_run(w)
                     : scenario == "defaults-first"   ? defaults_first_run(w)
                     : scenario == "defaults-again"   ? defaults_again_run(w, drop_file)
                     : scenario == "simulated"        ? simulated_run(w, drop_file)
                     : scenario == "revise"           ? revise_run(w, drop_file, argc > 3 ? argv[3] : "")
                     : scenario == "revise-again"     ? revise_again_run(w)
                     : scenario == "packs-first"      ? packs_first_run(w, drop_file)
                     : scenario == "packs-again"      ? packs_again_run(w)
                     : scenario == "token-first" || scenario == "token-again"
                         ? token_run(w, scenario == "token-first", static_cast<guint16>(std::stoi(drop_file)))
                         : later_run(w);
        steps.push_back([&w](auto) {
            report("done", "1");
            w.close();
        });
        runner = std::make_unique<script_runner>(std::move(steps));
        runner->start();
    });
    const bool figures = scenario == "review-figures" || scenario == "digest-figures";
    // Never hang a test run: give up after a minute (two for a whole review, three for three reports, ten for the
    // figures of many drops).
    g_timeout_add_seconds(
        scenario == "opened" || scenario == "revise" || scenario == "analysis-figures" || scenario == "defaults-again"
            ? 120
        : scenario == "reports" ? 180
        : scenario == "drops"   ? 300
        : figures               ? 600
                                : 60,
        [](gpointer) -> gboolean {
            report("timeout", "1");
            std::exit(3);
        },
        nullptr);
    auto result = duskfern::run_app(*config, hooks);
    session.finish();
    if (!result) {
        std::fprintf(stderr, "%s\n", result.error().c_str());
        return 1;
    }
    return 0;
}
