#include "http_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

namespace review {

namespace {

using steady = std::chrono::steady_clock;

/// Waits until `sock` is ready for `events` or the deadline passes; false on
/// timeout and once the server is stopping.
bool wait_ready(int sock, short events, int stopping, steady::time_point deadline) {
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - steady::now()).count();
        if (left <= 0) return false;
        std::array<pollfd, 2> fds{{{sock, events, 0}, {stopping, POLLIN, 0}}};
        const int ready = ::poll(fds.data(), fds.size(), static_cast<int>(std::min<long long>(left, 60'000)));
        if (ready < 0 && errno != EINTR) return false;
        if (ready <= 0) continue;
        if (fds[1].revents != 0) return false;
        // Hang-ups and errors count as ready: the read or write that follows reports them.
        if (fds[0].revents != 0) return true;
    }
}

void address_of(int sock, bool peer, std::string& ip, int& port) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    const int got = peer ? ::getpeername(sock, reinterpret_cast<sockaddr*>(&address), &length)
                         : ::getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length);
    ip.clear();
    port = 0;
    if (got != 0) return;
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto& in = reinterpret_cast<const sockaddr_in&>(address);
        ::inet_ntop(AF_INET, &in.sin_addr, text, sizeof text);
        port = ntohs(in.sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto& in6 = reinterpret_cast<const sockaddr_in6&>(address);
        ::inet_ntop(AF_INET6, &in6.sin6_addr, text, sizeof text);
        port = ntohs(in6.sin6_port);
    }
    ip = text;
}

/// One client connection as the library's request handling reads and writes
/// it, with the deadlines of the request being served. Reads are buffered:
/// the library reads a request's head one byte at a time.
class connection final : public httplib::Stream {
public:
    connection(int sock, int stopping, const connection_limits& limits)
        : m_sock(sock), m_stopping(stopping), m_limits(limits) {}

    /// Waits, up to the idle limit, for the next request to begin; its head's
    /// deadline starts then.
    bool await_request() {
        if (m_begin == m_end && !wait_ready(m_sock, POLLIN, m_stopping, steady::now() + m_limits.idle)) return false;
        m_in_head = true;
        m_matched = 0;
        m_head_bytes = m_body_bytes = 0;
        m_read_deadline = steady::now() + m_limits.head;
        m_answer_deadline.reset();
        return true;
    }

    bool is_readable() const override {
        return m_begin < m_end || wait_ready(m_sock, POLLIN, m_stopping, m_read_deadline);
    }

    bool is_writable() const override {
        return wait_ready(m_sock, POLLOUT, m_stopping, m_answer_deadline.value_or(steady::now() + m_limits.answer));
    }

    ssize_t read(char* ptr, size_t size) override {
        if (m_begin == m_end && !fill()) return -1;
        std::size_t n = std::min(size, m_end - m_begin);
        if (m_in_head) {
            n = scan_head(n);
            m_head_bytes += n;
            if (m_head_bytes > m_limits.max_head_bytes) return -1;
        } else {
            m_body_bytes += n;
            if (m_body_bytes > m_limits.max_body_bytes) return -1;
        }
        std::memcpy(ptr, m_buffer.data() + m_begin, n);
        m_begin += n;
        return static_cast<ssize_t>(n);
    }

    ssize_t write(const char* ptr, size_t size) override {
        if (!m_answer_deadline) m_answer_deadline = steady::now() + m_limits.answer;
        if (!wait_ready(m_sock, POLLOUT, m_stopping, *m_answer_deadline)) return -1;
        const ssize_t n = ::send(m_sock, ptr, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return 0;
        return n;
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override { address_of(m_sock, true, ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { address_of(m_sock, false, ip, port); }
    socket_t socket() const override { return m_sock; }

private:
    bool fill() {
        if (!wait_ready(m_sock, POLLIN, m_stopping, m_read_deadline)) return false;
        const ssize_t n = ::recv(m_sock, m_buffer.data(), m_buffer.size(), MSG_DONTWAIT);
        if (n <= 0) return false;
        m_begin = 0;
        m_end = static_cast<std::size_t>(n);
        // An interim answer (100 Continue) was written before the body: the
        // final answer's deadline starts when it is written.
        m_answer_deadline.reset();
        return true;
    }

    /// How many of the next n buffered bytes belong to the head. When the
    /// blank line that ends it is among them, the body's deadline starts.
    std::size_t scan_head(std::size_t n) {
        static constexpr char end_of_head[] = "\r\n\r\n";
        for (std::size_t k = 0; k < n; ++k) {
            const char c = m_buffer[m_begin + k];
            m_matched = c == end_of_head[m_matched] ? m_matched + 1 : (c == '\r' ? 1 : 0);
            if (m_matched == 4) {
                m_in_head = false;
                m_read_deadline = steady::now() + m_limits.body;
                return k + 1;
            }
        }
        return n;
    }

    int m_sock;
    int m_stopping;
    const connection_limits& m_limits;
    std::array<char, 64 * 1024> m_buffer;
    std::size_t m_begin = 0, m_end = 0;
    bool m_in_head = true;
    int m_matched = 0;                               // bytes of "\r\n\r\n" seen in a row
    std::size_t m_head_bytes = 0, m_body_bytes = 0;  // handed out for this request
    steady::time_point m_read_deadline;
    std::optional<steady::time_point> m_answer_deadline;
};

/// Runs each connection on a thread of its own, up to a limit; connections
/// beyond it wait for a thread to come free. Threads end with their work, so
/// an idle server holds none.
class connection_threads final : public httplib::TaskQueue {
public:
    connection_threads(std::size_t max_threads, int stopping) : m_max(max_threads), m_stopping(stopping) {}

    void enqueue(std::function<void()> work) override {
        std::lock_guard lock(m_mutex);
        if (m_running == m_max) {
            m_waiting.push_back(std::move(work));
            return;
        }
        ++m_running;
        std::thread([this, work = std::move(work)]() mutable { run(std::move(work)); }).detach();
    }

    void shutdown() override {
        // Wakes every connection waiting on its client, then waits for all to end.
        ::eventfd_write(m_stopping, 1);
        std::unique_lock lock(m_mutex);
        m_done.wait(lock, [&] { return m_running == 0; });
    }

private:
    void run(std::function<void()> work) {
        for (;;) {
            work();
            work = nullptr;
            std::lock_guard lock(m_mutex);
            if (m_waiting.empty()) {
                // The last touch of this object: shutdown() may destroy it once the lock is released.
                if (--m_running == 0) m_done.notify_all();
                return;
            }
            work = std::move(m_waiting.front());
            m_waiting.pop_front();
        }
    }

    const std::size_t m_max;
    const int m_stopping;
    std::mutex m_mutex;
    std::condition_variable m_done;
    std::deque<std::function<void()>> m_waiting;
    std::size_t m_running = 0;
};

}  // namespace

http_server::http_server(connection_limits limits)
    : m_limits(limits), m_stopping(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (m_stopping < 0) throw std::runtime_error(std::string("eventfd: ") + std::strerror(errno));
    new_task_queue = [this] {
        eventfd_t stale = 0;
        ::eventfd_read(m_stopping, &stale);  // a signal left from an earlier run
        return new connection_threads(m_limits.max_connections, m_stopping);
    };
}

http_server::~http_server() { ::close(m_stopping); }

int http_server::bind_to(const std::string& host, int port) {
    const int bound = port == 0 ? bind_to_any_port(host) : (bind_to_port(host, port) ? port : -1);
    // The library listens with a backlog of five: in a burst of connections
    // (a page opening several at once, or a flood) each one past that waits a
    // second for its handshake to be retried.
    if (bound >= 0) ::listen(svr_sock_, SOMAXCONN);
    return bound;
}

bool http_server::process_and_close_socket(socket_t sock) {
    connection client(sock, m_stopping, m_limits);
    bool ok = true;
    for (std::size_t served = 0; served < m_limits.max_requests; ++served) {
        if (!client.await_request()) break;
        bool closed = false;
        ok = process_request(client, served + 1 == m_limits.max_requests, closed, nullptr);
        if (!ok || closed) break;
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return ok;
}

}  // namespace review
