#include "review_channel.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>

namespace duskfern {

namespace fs = std::filesystem;

namespace {

std::string hex(const unsigned char* bytes, std::size_t size) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (std::size_t k = 0; k < size; ++k) {
        out.push_back(digits[bytes[k] >> 4]);
        out.push_back(digits[bytes[k] & 0xf]);
    }
    return out;
}

std::expected<std::string, std::string> random_hex(std::size_t bytes) {
    std::array<unsigned char, 64> buffer{};
    if (bytes > buffer.size()) return std::unexpected(std::string("too many random bytes asked for"));
    std::size_t got = 0;
    while (got < bytes) {
        const ssize_t n = ::getrandom(buffer.data() + got, bytes - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::unexpected("系统随机源不可用：" + std::string(std::strerror(errno)));
        got += static_cast<std::size_t>(n);
    }
    return hex(buffer.data(), bytes);
}

/// Closes a file descriptor when it goes out of scope.
struct fd_guard {
    int fd;
    ~fd_guard() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

std::expected<std::string, std::string> make_credential() { return random_hex(32); }

std::string make_challenge() { return random_hex(32).value_or(std::string()); }

std::string record_json(const service_record& record) {
    return nlohmann::json{{"port", record.port}, {"pid", record.pid}, {"token", record.token}}.dump();
}

std::optional<service_record> parse_record(std::string_view json) {
    const auto value = nlohmann::json::parse(json, nullptr, false);
    if (!value.is_object()) return std::nullopt;
    const auto port = value.find("port");
    const auto pid = value.find("pid");
    const auto token = value.find("token");
    if (port == value.end() || !port->is_number_integer() || pid == value.end() || !pid->is_number_integer() ||
        token == value.end() || !token->is_string())
        return std::nullopt;
    service_record out{port->get<int>(), pid->get<long>(), token->get<std::string>()};
    if (out.port <= 0 || out.port > 65535 || out.token.empty()) return std::nullopt;
    return out;
}

fs::path private_runtime_dir(const fs::path& runtime_root) { return runtime_root / "duskfern"; }

std::expected<void, std::string> prepare_private_dir(const fs::path& dir) {
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return std::unexpected("无法创建 " + dir.string() + "：" + std::strerror(errno));
    // Opened without following a link, so what is checked is what is used.
    const fd_guard held{::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
    if (held.fd < 0) return std::unexpected(dir.string() + " 不是本用户的目录");
    struct stat info {};
    if (::fstat(held.fd, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return std::unexpected(dir.string() + " 不属于当前用户");
    if ((info.st_mode & 07777) != 0700 && ::fchmod(held.fd, 0700) != 0)
        return std::unexpected("无法收紧 " + dir.string() + " 的权限");
    return {};
}

std::expected<void, std::string> write_record(const fs::path& dir, const service_record& record) {
    if (auto ready = prepare_private_dir(dir); !ready) return ready;
    std::string temporary = (dir / (std::string(service_record_name) + ".XXXXXX")).string();
    // mkostemp makes the file 0600 and never opens one that exists.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return std::unexpected("无法写入 " + dir.string() + "：" + std::strerror(errno));
    const std::string text = record_json(record) + "\n";
    bool written = ::fchmod(fd, 0600) == 0;
    for (std::size_t at = 0; written && at < text.size();) {
        const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
        if (n < 0 && errno == EINTR) continue;
        written = n > 0;
        if (written) at += static_cast<std::size_t>(n);
    }
    written = written && ::fsync(fd) == 0;
    written = ::close(fd) == 0 && written;
    if (!written || ::rename(temporary.c_str(), (dir / service_record_name).c_str()) != 0) {
        const std::string reason = std::strerror(errno);
        ::unlink(temporary.c_str());
        return std::unexpected("无法写入 " + (dir / service_record_name).string() + "：" + reason);
    }
    return {};
}

std::optional<service_record> read_record(const fs::path& dir) {
    const fd_guard held{::open((dir / service_record_name).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK)};
    if (held.fd < 0) return std::nullopt;
    struct stat info {};
    if (::fstat(held.fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
        (info.st_mode & 077) != 0 || info.st_size > 4096)
        return std::nullopt;
    std::string text(static_cast<std::size_t>(info.st_size), '\0');
    if (::read(held.fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return std::nullopt;
    return parse_record(text);
}

void remove_record(const fs::path& dir, long pid) {
    const auto record = read_record(dir);
    if (record && record->pid == pid) ::unlink((dir / service_record_name).c_str());
}

std::string proof_request(int port, std::string_view challenge) {
    return "GET /v1/proof?challenge=" + std::string(challenge) +
           " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
           "\r\nAccept: application/json\r\nConnection: close\r\n\r\n";
}

bool proof_holds(std::string_view raw_answer, std::string_view credential, int port, std::string_view challenge) {
    if (!raw_answer.starts_with("HTTP/1.1 200 ") && !raw_answer.starts_with("HTTP/1.0 200 ")) return false;
    const auto body_at = raw_answer.find("\r\n\r\n");
    if (body_at == std::string_view::npos || challenge.empty()) return false;
    const auto body = nlohmann::json::parse(raw_answer.substr(body_at + 4), nullptr, false);
    if (!body.is_object() || !body.contains("proof") || !body["proof"].is_string()) return false;
    const std::string given = body["proof"].get<std::string>();
    const std::string expected = owner_proof(credential, port, challenge);
    // Compared whole, in a time that does not tell where they first differ.
    if (given.size() != expected.size()) return false;
    unsigned char diff = 0;
    for (std::size_t k = 0; k < given.size(); ++k) diff |= static_cast<unsigned char>(given[k] ^ expected[k]);
    return diff == 0;
}

std::string loopback_exchange(int port, std::string_view request, std::chrono::milliseconds limit) {
    const fd_guard sock{::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)};
    if (sock.fd < 0) return {};
    const auto deadline = std::chrono::steady_clock::now() + limit;
    const auto wait_for = [&](short events) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{sock.fd, events, 0};
        return ::poll(&p, 1, static_cast<int>(left.count())) == 1 && !(p.revents & (POLLERR | POLLNVAL));
    };
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int error = 0;
    socklen_t error_size = sizeof error;
    const bool connected = ::connect(sock.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 ||
                           (errno == EINPROGRESS && wait_for(POLLOUT) &&
                            ::getsockopt(sock.fd, SOL_SOCKET, SO_ERROR, &error, &error_size) == 0 && error == 0);
    std::string answer;
    if (!connected ||
        ::send(sock.fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size()))
        return answer;
    char buffer[4096];
    while (answer.size() < 64 * 1024 && wait_for(POLLIN)) {
        const ssize_t n = ::recv(sock.fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        answer.append(buffer, static_cast<std::size_t>(n));
    }
    return answer;
}

bool service_proves(int port, std::string_view credential, std::chrono::milliseconds limit) {
    const std::string challenge = make_challenge();
    if (challenge.empty() || credential.empty()) return false;
    return proof_holds(loopback_exchange(port, proof_request(port, challenge), limit), credential, port, challenge);
}

std::optional<service_record> adoptable_service(const fs::path& dir, std::chrono::milliseconds limit) {
    auto record = read_record(dir);
    if (record && service_proves(record->port, record->token, limit)) return record;
    return std::nullopt;
}

int free_loopback_port() {
    const fd_guard sock{::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)};
    if (sock.fd < 0) return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(sock.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(sock.fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        return 0;
    return ntohs(address.sin_port);
}

}  // namespace duskfern
