#pragma once
// The HTTP server of the service, on GNU libmicrohttpd: a few event-driven
// threads serve every connection, so slow, idle or greedy clients cost a
// connection slot and a little memory, never a thread the app's requests wait
// for. What a request may do is decided from its head, before any of its body
// is read:
//   - the application's own check (host, origin, credential, declared size);
//   - no Content-Encoding (a compressed body would be inflated past every cap),
//     one Content-Length at most, no Transfer-Encoding but chunked, and never
//     both;
//   - a declared body over the cap is refused, a chunked one once it passes the
//     cap, and the bodies being read at once share one budget.
// Limits per connection: its head in a fixed amount of memory, the whole head
// within a deadline of the connection's start or its previous answer, the body
// within a deadline of the head, and an idle kept-alive connection closed after
// the timeout its answers state. Overall: a cap on connections.
#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "api.hpp"

namespace review {

struct connection_limits {
    std::chrono::seconds idle{5};                       // stated in Keep-Alive; also the longest silence mid-request
    std::chrono::milliseconds head{5000};               // from a connection's start or last answer to the end of a head
    std::chrono::milliseconds body{30000};              // from the end of the head to the end of the body
    std::size_t max_head_bytes = 32 * 1024;             // the memory a connection's head may use
    std::size_t max_body_bytes = 64 * 1024;             // one request's body
    std::size_t max_bodies_bytes = 128u * 1024 * 1024;  // every body being read at once
    unsigned max_connections = 2048;
    unsigned threads = 4;
    std::string too_large_message = "请求体过大";
};

struct http_handlers {
    /// Decides from the head alone (no body yet) whether the request is
    /// refused; `declared` is its Content-Length, 0 when it has none.
    std::function<std::optional<http_response>(const http_request& head, std::size_t declared)> admit;
    /// Answers a request whose body has been read whole.
    std::function<http_response(const http_request& request)> handle;
    /// Whether a page of this origin may read the server's own refusals.
    std::function<bool(std::string_view origin)> origin_allowed;
};

class http_server {
public:
    http_server(http_handlers handlers, connection_limits limits = {});
    ~http_server();
    http_server(const http_server&) = delete;
    http_server& operator=(const http_server&) = delete;

    /// Listens on host:port (0: a free port) and serves until stop(); answers the port.
    std::expected<int, std::string> start(const std::string& host, int port);
    /// Closes every connection and ends the server's threads.
    void stop();

    struct state;

private:
    std::unique_ptr<state> m_state;
};

/// The Keep-Alive header's value the server's answers carry.
std::string keep_alive_value(const connection_limits& limits);

}  // namespace review
