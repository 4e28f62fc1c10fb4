#pragma once
// The HTTP server of the service: cpp-httplib's request handling, with its
// own connection loop so that slow, idle or greedy clients cannot tie it up.
//   - A request's head must arrive within a deadline of its first byte, and
//     its body within a deadline of the head's end; an answer must be taken
//     within a deadline too. A client that trickles bytes is cut off then.
//   - A kept-alive connection with nothing to say is closed after a short wait.
//   - Every connection is served on a thread of its own, up to a limit, so a
//     few stuck connections never make the app's requests wait in line.
#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <string>

namespace review {

struct connection_limits {
    std::chrono::milliseconds idle{2000};     // waiting for the next request on a connection
    std::chrono::milliseconds head{5000};     // from a request's first byte to the end of its head
    std::chrono::milliseconds body{30000};    // from the end of the head to the end of the body
    std::chrono::milliseconds answer{10000};  // writing one answer
    std::size_t max_head_bytes = 64 * 1024;
    // What a request may send after its head. A body past it is cut off
    // rather than read until its deadline.
    std::size_t max_body_bytes = 65u * 1024 * 1024;
    std::size_t max_requests = 100;     // on one connection, then it is closed
    std::size_t max_connections = 256;  // served at once; more wait for a free thread
};

class http_server final : public httplib::Server {
public:
    explicit http_server(connection_limits limits = {});
    ~http_server() override;
    http_server(const http_server&) = delete;
    http_server& operator=(const http_server&) = delete;

    /// Binds to host and port (0: any free port) and answers the port, or -1.
    int bind_to(const std::string& host, int port);

private:
    // The library's own loop, replaced: it reads with a timeout per read only,
    // and waits for a kept-alive connection by polling every 10 ms.
    bool process_and_close_socket(socket_t sock) override;

    connection_limits m_limits;
    int m_stopping;  // an eventfd that becomes readable when the server stops
};

}  // namespace review
