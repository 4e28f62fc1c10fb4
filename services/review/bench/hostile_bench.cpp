// Prints what hostile requests cost the review service: its peak memory after
// a small gzip body that inflates to hundreds of megabytes, and the time of
// GET /v1/health while 256 and 512 connections each hold a request head that
// promises a body never sent.
//   hostile_bench [SERVICE_EXECUTABLE [DATA_DIR]]
// The credential, when the service needs one, is handed over in the
// environment ($DUSKFERN_REVIEW_TOKEN) and sent with every request.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

using steady = std::chrono::steady_clock;
// The credential the child gets as $DUSKFERN_REVIEW_TOKEN and that head() puts in every request's
// Authorization header, so the service and the bench share one value.
const std::string token = "bench-credential-0123456789abcdef";

// Owns one running service child; copying is deleted because each copy's destructor would signal
// and reap the same pid.
struct service_process {
    pid_t pid = -1;
    int port = 0;

    service_process(const std::string& binary, const std::string& data) {
        int out[2];
        if (pipe(out) != 0) return;
        pid = fork();
        if (pid == 0) {
            // The child's stdout goes into the pipe so the parent can read the announcement.
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            setenv("DUSKFERN_REVIEW_TOKEN", token.c_str(), 1);
            execl(binary.c_str(), binary.c_str(), "--port", "0", "--data", data.c_str(), nullptr);
            // Reached only if exec fails; the parent then reads end of file and port stays 0.
            _exit(127);
        }
        // Without closing its own write end the parent's fgets would never see end of file if the
        // child exits silently.
        close(out[1]);
        FILE* stream = fdopen(out[0], "r");
        char line[512];
        while (std::fgets(line, sizeof line, stream)) {
            const std::string text = line;
            if (text.find("listening on http://") != std::string::npos) {
                port = std::stoi(text.substr(text.rfind(':') + 1));
                break;
            }
        }
    }
    // Guarded by pid > 0, so a failed pipe or fork leaves nothing to kill or reap.
    ~service_process() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
    service_process(const service_process&) = delete;
    service_process& operator=(const service_process&) = delete;

    // Reads a "Name:   123456 kB" line from /proc; stol skips the spaces and stops at " kB",
    // giving 123456; -1 if the field or file is missing.
    long status_kib(const std::string& field) const {
        std::ifstream in("/proc/" + std::to_string(pid) + "/status");
        for (std::string line; std::getline(in, line);)
            if (line.starts_with(field + ":")) return std::stol(line.substr(field.size() + 1));
        return -1;
    }
};

int connect_to(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // On failure the socket is closed and -1 returned; callers skip or report such connections.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void send_all(int fd, const std::string& bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
        // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE; on error or zero the rest is
        // silently dropped.
        const ssize_t n = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (n <= 0) return;
        at += static_cast<std::size_t>(n);
    }
}

/// The status line of the answer, or what went wrong, within `limit`.
std::string read_status(int fd, std::chrono::milliseconds limit) {
    std::string answer;
    const auto deadline = steady::now() + limit;
    char buffer[4096];
    // Reads until the first CRLF, polling with what is left of the deadline; timeout gives "(no
    // answer)", a close with nothing read gives "(closed)", a close mid-line gives the partial
    // text.
    while (answer.find("\r\n") == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - steady::now()).count();
        pollfd p{fd, POLLIN, 0};
        if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) != 1) return "(no answer)";
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) return answer.empty() ? "(closed)" : answer;
        answer.append(buffer, static_cast<std::size_t>(n));
    }
    return answer.substr(0, answer.find("\r\n"));
}

/// A gzip stream of `inflated` spaces.
std::string gzip_of_spaces(std::size_t inflated) {
    z_stream z{};
    // windowBits 16+15 writes a gzip wrapper rather than zlib's, and level 9 with memLevel 9 packs
    // the repeated spaces into a small body.
    deflateInit2(&z, 9, Z_DEFLATED, 16 + 15, 9, Z_DEFAULT_STRATEGY);
    std::string in(1 << 20, ' '), out;
    std::vector<unsigned char> buffer(1 << 16);
    // Refills from the same 1 MiB of spaces, so 300 MiB takes 300 refills; the last refill is
    // deflated with Z_FINISH, and the inner loop drains output until deflate leaves room in the
    // buffer.
    for (std::size_t left = inflated; left > 0 || z.avail_in > 0;) {
        if (z.avail_in == 0) {
            const std::size_t n = std::min(left, in.size());
            z.next_in = reinterpret_cast<Bytef*>(in.data());
            z.avail_in = static_cast<uInt>(n);
            left -= n;
        }
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        do {
            z.next_out = buffer.data();
            z.avail_out = static_cast<uInt>(buffer.size());
            deflate(&z, flush);
            out.append(reinterpret_cast<char*>(buffer.data()), buffer.size() - z.avail_out);
        } while (z.avail_out == 0);
        if (flush == Z_FINISH) break;
    }
    deflateEnd(&z);
    return out;
}

// Each header in extra must end in CRLF; the final CRLF ends the head and the caller appends any
// body.
std::string head(const std::string& method, const std::string& path, int port, const std::string& extra) {
    return method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nAuthorization: Bearer " +
           token + "\r\n" + extra + "\r\n";
}

void measure_gzip(const std::string& binary, const std::string& data) {
    service_process service(binary, data);
    if (service.port <= 0) return (void)std::printf("the service did not start\n");
    // 300 * 1024 * 1024 = 314572800 bytes once inflated.
    const std::string body = gzip_of_spaces(300u * 1024 * 1024);
    // VmHWM is the peak resident size, read before the request so the printout shows the growth
    // the body caused.
    const long before = service.status_kib("VmHWM");
    const int fd = connect_to(service.port);
    send_all(fd, head("POST", "/v1/reviews", service.port,
                      "Content-Type: application/json\r\nContent-Encoding: gzip\r\nContent-Length: " +
                          std::to_string(body.size()) + "\r\n") +
                     body);
    // Sixty seconds lets the service finish inflating before the answer is called missing.
    const auto status = read_status(fd, std::chrono::seconds(60));
    ::close(fd);
    std::printf("%zu KiB gzip body (300 MiB inflated) to POST /v1/reviews: %s; peak RSS %ld MB (%ld MB before)\n",
                body.size() / 1024, status.c_str(), service.status_kib("VmHWM") / 1024, before / 1024);
}

// Each of `held` connections sends a full head promising 100000 body bytes but only "{", and stays
// open while five health requests are timed on fresh connections.
void measure_held_heads(const std::string& binary, const std::string& data, int held) {
    service_process service(binary, data);
    if (service.port <= 0) return (void)std::printf("the service did not start\n");
    std::vector<int> holders;
    for (int k = 0; k < held; ++k) {
        const int fd = connect_to(service.port);
        // Refused connections are skipped, so holders.size() can be below held and is what gets
        // printed.
        if (fd < 0) continue;
        // A complete head promising a body that never comes.
        send_all(fd, head("POST", "/v1/reviews", service.port,
                          "Content-Type: application/json\r\nContent-Length: 100000\r\n") +
                         "{");
        holders.push_back(fd);
    }
    std::vector<double> times;
    for (int k = 0; k < 5; ++k) {
        // Each time covers connecting, sending and reading the status line.
        const auto start = steady::now();
        const int fd = connect_to(service.port);
        if (fd >= 0) send_all(fd, head("GET", "/v1/health", service.port, "Connection: close\r\n"));
        const auto status = fd < 0 ? std::string("(refused)") : read_status(fd, std::chrono::seconds(60));
        times.push_back(std::chrono::duration<double>(steady::now() - start).count());
        if (fd >= 0) ::close(fd);
        if (!status.starts_with("HTTP/1.1 200")) std::printf("  health answered %s\n", status.c_str());
    }
    // After sorting five times, times[2] is the median and back() the worst.
    std::sort(times.begin(), times.end());
    std::printf("GET /v1/health beside %zu held request heads: median %.3f s, worst %.3f s (5 requests)\n",
                holders.size(), times[2], times.back());
    // Held connections close only after timing; the service stops when it leaves scope.
    for (const int fd : holders) ::close(fd);
}

}  // namespace

int main(int argc, char** argv) {
    // REVIEW_SERVICE and REVIEW_DATA_DIR must be defined when compiling.
    const std::string binary = argc > 1 ? argv[1] : REVIEW_SERVICE;
    const std::string data = argc > 2 ? argv[2] : REVIEW_DATA_DIR;
    // A write to a connection the service closed then fails instead of ending the bench.
    signal(SIGPIPE, SIG_IGN);
    measure_gzip(binary, data);
    // Each count gets a fresh service, so held connections from the 256 run do not carry into the
    // 512 run.
    for (const int held : {256, 512}) measure_held_heads(binary, data, held);
    return 0;
}
