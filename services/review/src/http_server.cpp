#include "http_server.hpp"

#include <microhttpd.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <list>
#include <mutex>
#include <thread>

#include "text.hpp"

namespace review {

namespace {

using steady = std::chrono::steady_clock;

/// Keeps a path or query value as it came: the application decodes a path
/// segment once where it needs to, and header values are never decoded.
size_t keep_as_sent(void*, MHD_Connection*, char* text) { return std::strlen(text); }

}  // namespace

/// A connection's deadline, watched by one thread that shuts the socket of a
/// connection past it; the library then closes the connection as a client
/// that hung up.
struct watched_connection {
    int fd = -1;
    steady::time_point deadline = steady::time_point::max();
    std::list<watched_connection>::iterator self;
};

/// One request being read: its head, its body so far, and whether it was refused.
struct request_state {
    http_request request;
    std::size_t counted = 0;  // bytes of body counted against the shared budget
    bool chunked = false;
    bool refused = false;      // an answer was queued from the head
    bool over_cap = false;     // the body passed the cap: the rest is read and dropped
    bool over_budget = false;  // the bodies being read at once passed theirs
};

struct http_server::state {
    http_handlers handlers;
    connection_limits limits;
    MHD_Daemon* daemon = nullptr;
    std::atomic<std::size_t> bodies{0};

    std::mutex watch_mutex;
    std::condition_variable watch_wake;
    std::list<watched_connection> watched;
    bool stopping = false;
    std::thread watcher;

    void set_deadline(MHD_Connection* connection, steady::duration from_now) {
        const auto* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
        if (!info || !info->socket_context) return;
        std::lock_guard lock(watch_mutex);
        static_cast<watched_connection*>(info->socket_context)->deadline = steady::now() + from_now;
    }

    void watch() {
        std::unique_lock lock(watch_mutex);
        while (!stopping) {
            watch_wake.wait_for(lock, std::chrono::milliseconds(100));
            const auto now = steady::now();
            for (auto& c : watched) {
                if (c.deadline > now) continue;
                // The descriptor stays the library's until it reports the connection closed,
                // which waits for this lock: shutting it down here never touches another socket.
                ::shutdown(c.fd, SHUT_RDWR);
                c.deadline = steady::time_point::max();
            }
        }
    }

    static void on_connection(void* cls, MHD_Connection* connection, void** socket_context,
                              MHD_ConnectionNotificationCode code) {
        auto* self = static_cast<state*>(cls);
        std::lock_guard lock(self->watch_mutex);
        if (code == MHD_CONNECTION_NOTIFY_STARTED) {
            const auto* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
            auto& c = self->watched.emplace_back();
            c.fd = info ? info->connect_fd : -1;
            c.deadline = steady::now() + self->limits.head;
            c.self = std::prev(self->watched.end());
            *socket_context = &c;
        } else if (*socket_context) {
            self->watched.erase(static_cast<watched_connection*>(*socket_context)->self);
            *socket_context = nullptr;
        }
    }

    static void on_completed(void* cls, MHD_Connection* connection, void** request_context,
                             MHD_RequestTerminationCode) {
        auto* self = static_cast<state*>(cls);
        auto* r = static_cast<request_state*>(*request_context);
        if (r) {
            self->bodies -= r->counted;
            delete r;
            *request_context = nullptr;
        }
        // The next request on a kept-alive connection: silence past the idle
        // timeout ends it, a head trickled past this ends it too.
        self->set_deadline(connection, self->limits.idle + self->limits.head);
    }

    MHD_Result answer(MHD_Connection* connection, const http_response& from, bool keep_alive) const {
        MHD_Response* response = MHD_create_response_from_buffer(from.body.size(), const_cast<char*>(from.body.data()),
                                                                 MHD_RESPMEM_MUST_COPY);
        if (!response) return MHD_NO;
        for (const auto& [name, value] : from.headers) MHD_add_response_header(response, name.c_str(), value.c_str());
        if (keep_alive) MHD_add_response_header(response, "Keep-Alive", keep_alive_value(limits).c_str());
        const MHD_Result queued = MHD_queue_response(connection, static_cast<unsigned>(from.status), response);
        MHD_destroy_response(response);
        return queued;
    }

    /// A refusal the server makes itself, readable by the app's pages.
    http_response refusal(const http_request& head, int status, std::string_view code, std::string_view message) const {
        auto out = error_response(status, code, message);
        const auto origin = head.headers.find("origin");
        if (origin != head.headers.end() && handlers.origin_allowed && handlers.origin_allowed(origin->second)) {
            out.headers.emplace_back("Access-Control-Allow-Origin", origin->second);
            out.headers.emplace_back("Vary", "Origin");
        }
        out.headers.emplace_back("Connection", "close");
        return out;
    }

    /// The request's framing, judged from its head: a refusal, or nullopt.
    std::optional<http_response> framing(const http_request& head, std::size_t content_lengths,
                                         std::optional<std::size_t> declared, request_state& r) const {
        const auto field = [&](std::string_view name) {
            const auto it = head.headers.find(name);
            return it == head.headers.end() ? std::optional<std::string>() : it->second;
        };
        const auto encoding = field("content-encoding");
        if (encoding && ascii_lower(*encoding) != "identity")
            return refusal(head, 415, "unsupported_encoding", "请求体不得压缩（Content-Encoding）");
        if (content_lengths > 1 || (content_lengths == 1 && !declared))
            return refusal(head, 400, "bad_length", "请求的 Content-Length 无效或重复");
        if (const auto transfer = field("transfer-encoding")) {
            if (ascii_lower(*transfer) != "chunked")
                return refusal(head, 501, "unsupported_transfer", "请求只能以 chunked 分块传输");
            if (content_lengths != 0) return refusal(head, 400, "bad_length", "请求不能同时声明长度与分块传输");
            r.chunked = true;
        }
        if (declared && *declared > limits.max_body_bytes) {
            // A client that waits for leave to send its body is told at once. Any
            // other is already sending it: refusing now would reset the connection
            // under the answer, so the body is read and dropped, then refused.
            const auto expect = field("expect");
            if (expect && ascii_lower(*expect) == "100-continue")
                return refusal(head, 413, "too_large", limits.too_large_message);
            r.over_cap = true;
        }
        return std::nullopt;
    }

    /// Counts n more body bytes against the budget shared by every request; false when it is spent.
    bool count_body(request_state& r, std::size_t n) {
        std::size_t held = bodies.load();
        do {
            if (held + n > limits.max_bodies_bytes) return false;
        } while (!bodies.compare_exchange_weak(held, held + n));
        r.counted += n;
        return true;
    }

    static MHD_Result on_request(void* cls, MHD_Connection* connection, const char* url, const char* method,
                                 const char*, const char* upload_data, size_t* upload_data_size,
                                 void** request_context) {
        auto* self = static_cast<state*>(cls);
        auto* r = static_cast<request_state*>(*request_context);
        if (!r) {
            r = new request_state;
            *request_context = r;
            return self->begin(connection, url, method, *r);
        }
        if (*upload_data_size != 0) {
            const std::size_t n = *upload_data_size;
            *upload_data_size = 0;
            if (r->refused || r->over_cap || r->over_budget) return MHD_YES;
            if (r->request.body.size() + n > self->limits.max_body_bytes) {
                r->over_cap = true;
                r->request.body = std::string();
                return MHD_YES;
            }
            if (r->chunked && !self->count_body(*r, n)) {
                r->over_budget = true;
                r->request.body = std::string();
                return MHD_YES;
            }
            // A body of unknown length gets room for the largest at once: the pages
            // are only touched as it arrives, and growing by doubling would hold
            // the old copy beside the new one.
            if (r->chunked && r->request.body.capacity() < self->limits.max_body_bytes)
                r->request.body.reserve(self->limits.max_body_bytes);
            r->request.body.append(upload_data, n);
            return MHD_YES;
        }
        if (r->refused) return MHD_YES;
        const auto& head = r->request;
        if (r->over_cap)
            return self->answer(connection, self->refusal(head, 413, "too_large", self->limits.too_large_message),
                                false);
        if (r->over_budget) return self->answer(connection, self->refusal(head, 503, "busy", busy_message), false);
        return self->answer(connection, self->handlers.handle(r->request), true);
    }

    MHD_Result begin(MHD_Connection* connection, const char* url, const char* method, request_state& r) {
        set_deadline(connection, limits.body);
        http_request& head = r.request;
        head.method = method;
        head.path = url;
        std::size_t content_lengths = 0;
        struct gathered {
            http_request* head;
            std::size_t* content_lengths;
        } into{&head, &content_lengths};
        MHD_get_connection_values(
            connection, MHD_HEADER_KIND,
            [](void* cls, MHD_ValueKind, const char* key, const char* value) -> MHD_Result {
                auto* g = static_cast<gathered*>(cls);
                auto name = ascii_lower(key);
                if (name == "content-length") ++*g->content_lengths;
                // A repeated field keeps its first value; the framing fields refuse repeats.
                g->head->headers.emplace(std::move(name), value ? value : "");
                return MHD_YES;
            },
            &into);
        MHD_get_connection_values(
            connection, MHD_GET_ARGUMENT_KIND,
            [](void* cls, MHD_ValueKind, const char* key, const char* value) -> MHD_Result {
                static_cast<http_request*>(cls)->params.emplace(key, value ? value : "");
                return MHD_YES;
            },
            &head);
        std::optional<std::size_t> declared;
        if (const auto it = head.headers.find("content-length"); it != head.headers.end()) {
            const auto& text = it->second;
            if (!text.empty() && text.size() <= 18 &&
                std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
                declared = std::stoull(text);
        }

        auto refused = handlers.admit ? handlers.admit(head, declared.value_or(0)) : std::nullopt;
        if (refused) refused->headers.emplace_back("Connection", "close");
        if (!refused) refused = framing(head, content_lengths, declared, r);
        if (!refused && declared && !r.over_cap && !count_body(r, *declared))
            refused = refusal(head, 503, "busy", busy_message);
        if (!refused) {
            if (declared && !r.over_cap) head.body.reserve(*declared);
            return MHD_YES;
        }
        r.refused = true;
        return answer(connection, *refused, false);
    }
};

std::string keep_alive_value(const connection_limits& limits) {
    return "timeout=" + std::to_string(limits.idle.count());
}

http_server::http_server(http_handlers handlers, connection_limits limits) : m_state(std::make_unique<state>()) {
    m_state->handlers = std::move(handlers);
    m_state->limits = std::move(limits);
}

http_server::~http_server() { stop(); }

std::expected<int, std::string> http_server::start(const std::string& host, int port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0 || !found)
        return std::unexpected("无法解析地址 " + host);
    int sock = ::socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int yes = 1;
    // Only SO_REUSEADDR: SO_REUSEPORT would let a second service share the port instead of failing to start.
    if (sock >= 0) ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    const bool bound =
        sock >= 0 && ::bind(sock, found->ai_addr, found->ai_addrlen) == 0 && ::listen(sock, SOMAXCONN) == 0;
    ::freeaddrinfo(found);
    if (!bound) {
        const std::string reason = std::strerror(errno);
        if (sock >= 0) ::close(sock);
        return std::unexpected(reason);
    }
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    ::getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length);
    const int bound_port = ntohs(address.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6&>(address).sin6_port
                                                               : reinterpret_cast<sockaddr_in&>(address).sin_port);

    // Each connection holds a descriptor: room for the cap on connections.
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < m_state->limits.max_connections + 64u) {
        files.rlim_cur = std::min<rlim_t>(files.rlim_max, m_state->limits.max_connections + 64u);
        ::setrlimit(RLIMIT_NOFILE, &files);
    }

    auto* s = m_state.get();
    s->stopping = false;
    s->watcher = std::thread([s] { s->watch(); });
    s->daemon = MHD_start_daemon(
        MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_USE_ITC, 0, nullptr, nullptr, &state::on_request, s,
        MHD_OPTION_LISTEN_SOCKET, sock, MHD_OPTION_THREAD_POOL_SIZE, s->limits.threads, MHD_OPTION_CONNECTION_LIMIT,
        s->limits.max_connections, MHD_OPTION_CONNECTION_TIMEOUT, static_cast<unsigned>(s->limits.idle.count()),
        MHD_OPTION_CONNECTION_MEMORY_LIMIT, s->limits.max_head_bytes, MHD_OPTION_NOTIFY_COMPLETED, &state::on_completed,
        s, MHD_OPTION_NOTIFY_CONNECTION, &state::on_connection, s, MHD_OPTION_UNESCAPE_CALLBACK, &keep_as_sent, nullptr,
        MHD_OPTION_END);
    if (!s->daemon) {
        ::close(sock);
        stop();
        return std::unexpected("无法启动 HTTP 服务");
    }
    return bound_port;
}

void http_server::stop() {
    auto* s = m_state.get();
    if (s->daemon) {
        MHD_stop_daemon(s->daemon);
        s->daemon = nullptr;
    }
    {
        std::lock_guard lock(s->watch_mutex);
        s->stopping = true;
    }
    s->watch_wake.notify_all();
    if (s->watcher.joinable()) s->watcher.join();
}

}  // namespace review
