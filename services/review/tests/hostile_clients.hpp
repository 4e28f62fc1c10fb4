#pragma once
// Connections that try to tie a server up, run by one thread until stopped:
//   - slow clients trickle a request head one byte at a time and never end it;
//   - idle clients send one kept-alive request and then say nothing;
//   - half-sent clients send a whole head promising a body, then one byte of it.
// A connection the server closes is opened again at once, so the server faces
// the full number for as long as they run. `fields` (header lines, each ending
// in CRLF) go into every whole head: a credential makes them the app's worst
// case, a head the server must read the body of.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace review::testing {

class hostile_clients {
public:
    hostile_clients(int port, int slow, int idle, std::chrono::milliseconds trickle = std::chrono::milliseconds(100),
                    int half_sent = 0, std::string fields = "")
        : m_port(port), m_trickle(trickle), m_fields(std::move(fields)) {
        for (int k = 0; k < slow + idle + half_sent; ++k) m_clients.push_back({k < slow, -1, 0, {}, k >= slow + idle});
        for (auto& c : m_clients) open(c);
        m_thread = std::thread([this] { run(); });
    }
    ~hostile_clients() {
        m_stop = true;
        m_thread.join();
        for (auto& c : m_clients)
            if (c.fd >= 0) ::close(c.fd);
    }
    hostile_clients(const hostile_clients&) = delete;
    hostile_clients& operator=(const hostile_clients&) = delete;

    /// How many times the server closed one of these connections.
    long closed_by_server() const { return m_closed; }

private:
    struct client {
        bool slow;
        int fd;
        std::size_t sent;  // bytes of the slow head sent so far
        std::chrono::steady_clock::time_point next;
        bool half_sent = false;
    };

    void open(client& c) {
        c.fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(m_port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(c.fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::fcntl(c.fd, F_SETFL, O_NONBLOCK);
        c.sent = 0;
        c.next = std::chrono::steady_clock::now();
        if (!c.slow) {
            const std::string request =
                c.half_sent
                    ? "POST /v1/reviews HTTP/1.1\r\nHost: 127.0.0.1\r\n" + m_fields + "Content-Length: 100000\r\n\r\n{"
                    : "GET /v1/health HTTP/1.1\r\nHost: 127.0.0.1\r\n" + m_fields + "Connection: keep-alive\r\n\r\n";
            ::send(c.fd, request.data(), request.size(), MSG_NOSIGNAL);
        }
    }

    void run() {
        // A head that never ends: a header line that goes on and on.
        const std::string head = "POST /v1/reviews HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: " + std::string(100000, 'a');
        std::vector<pollfd> fds(m_clients.size());
        char sink[4096];
        while (!m_stop) {
            const auto now = std::chrono::steady_clock::now();
            for (auto& c : m_clients) {
                if (!c.slow || now < c.next) continue;
                ::send(c.fd, head.data() + c.sent % head.size(), 1, MSG_NOSIGNAL);
                ++c.sent;
                c.next = now + m_trickle;
            }
            for (std::size_t k = 0; k < fds.size(); ++k) fds[k] = {m_clients[k].fd, POLLIN, 0};
            ::poll(fds.data(), fds.size(), 10);
            for (std::size_t k = 0; k < fds.size(); ++k) {
                if (fds[k].revents == 0) continue;
                // Answers are read and dropped; an end of stream or an error means the server closed it.
                const ssize_t n = ::recv(fds[k].fd, sink, sizeof sink, 0);
                if (n > 0) continue;
                ::close(m_clients[k].fd);
                ++m_closed;
                open(m_clients[k]);
            }
        }
    }

    int m_port;
    std::chrono::milliseconds m_trickle;
    std::string m_fields;
    std::vector<client> m_clients;
    std::atomic<bool> m_stop{false};
    std::atomic<long> m_closed{0};
    std::thread m_thread;
};

}  // namespace review::testing
