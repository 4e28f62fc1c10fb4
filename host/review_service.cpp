#include "review_service.hpp"

namespace duskfern {

namespace fs = std::filesystem;

std::vector<fs::path> review_service_candidates(const review_service_places& places) {
    if (places.from_environment) return {*places.from_environment};
    std::vector<fs::path> out{places.own_directory / review_service_name};
    for (const auto& p : {places.build_tree, places.install_prefix})
        if (p && *p != out.front()) out.push_back(*p);
    return out;
}

std::expected<fs::path, std::string> find_review_service(const review_service_places& places,
                                                         const std::function<bool(const fs::path&)>& is_executable) {
    for (const auto& candidate : review_service_candidates(places))
        if (is_executable(candidate)) return candidate;
    if (places.from_environment)
        return std::unexpected(std::string(review_service_variable) + " 指向的 " + places.from_environment->string() +
                               " 不是可执行文件");
    return std::unexpected("找不到评审服务程序 " + std::string(review_service_name));
}

health_answer read_health_answer(std::string_view raw) {
    if (raw.empty()) return health_answer::none;
    const auto line_end = raw.find("\r\n");
    const std::string_view status_line = raw.substr(0, line_end);
    const std::string_view code = status_line.size() >= 12 ? status_line.substr(8, 4) : std::string_view{};
    const bool ok =
        status_line.starts_with("HTTP/1.") && code == " 200" && (status_line.size() == 12 || status_line[12] == ' ');
    const auto body_at = raw.find("\r\n\r\n");
    const std::string_view body = body_at == std::string_view::npos ? std::string_view{} : raw.substr(body_at + 4);
    // The service lists the rule packs it loaded; a program that only answers 200 is not it.
    return ok && body.find("\"packs\"") != std::string_view::npos ? health_answer::service : health_answer::foreign;
}

std::string health_request() {
    return "GET /v1/health HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(review_service_port) +
           "\r\nAccept: application/json\r\nConnection: close\r\n\r\n";
}

using step = review_service_supervisor::step;
using kind = step::kind;

review_service_supervisor::review_service_supervisor(std::expected<fs::path, std::string> executable)
    : m_executable(std::move(executable)) {}

step review_service_supervisor::start() {
    if (m_state != state::idle) return {};
    m_state = state::probing;
    return {kind::probe};
}

step review_service_supervisor::on_health(health_answer answer, clock::time_point now) {
    if (m_state == state::probing) {
        switch (answer) {
            case health_answer::proven:
                m_state = state::using_other;
                return {};
            case health_answer::service:
            case health_answer::foreign:
                // Never used: it could be another user's. The app's own goes elsewhere.
                m_free_port = true;
                return start_or_give_up(m_notice.value_or("评审服务接连退出"));
            case health_answer::none:
                m_free_port = false;
                return start_or_give_up(m_notice.value_or("评审服务接连退出"));
        }
    }
    if (m_state != state::starting || !m_child_alive) return {};
    if (answer == health_answer::proven) {
        m_state = state::running_own;
        return {};
    }
    if (now - m_launched_at < ready_limit) return {kind::poll, poll_interval};
    m_unanswered = true;
    return {kind::stop_child};
}

step review_service_supervisor::on_launched(clock::time_point now) {
    if (m_state != state::starting) return {};
    m_child_alive = true;
    m_launched_at = now;
    return {kind::poll, poll_interval};
}

step review_service_supervisor::on_child_gone(std::string reason) {
    m_child_alive = false;
    if (m_state != state::starting && m_state != state::running_own) return {};
    m_stopped_after_running = m_state == state::running_own;
    // A child stopped for not answering is reported as such, not as killed.
    m_notice = m_unanswered ? "评审服务启动后 " + std::to_string(ready_limit.count() / 1000) + " 秒内没有应答"
                            : std::move(reason);
    m_unanswered = false;
    if (m_launches >= max_launches) return give_up(*m_notice);
    // Look again before starting another: someone may have started a service meanwhile.
    m_state = state::probing;
    return {kind::probe};
}

step review_service_supervisor::on_close() {
    m_state = state::closed;
    return m_child_alive ? step{kind::stop_child} : step{};
}

std::optional<std::string> review_service_supervisor::take_notice() {
    if (m_state != state::unavailable || m_noticed) return std::nullopt;
    m_noticed = true;
    m_told = true;
    return m_notice;
}

std::optional<step> review_service_supervisor::retry() {
    if (m_state != state::unavailable) return std::nullopt;
    m_launches = 0;
    m_noticed = false;
    m_notice.reset();
    m_stopped_after_running = false;
    m_state = state::probing;
    return step{kind::probe};
}

bool review_service_supervisor::take_recovery() {
    if (!m_told || (m_state != state::running_own && m_state != state::using_other)) return false;
    m_told = false;
    return true;
}

step review_service_supervisor::give_up(std::string reason) {
    if (m_state == state::probing) m_stopped_after_running = false;
    m_state = state::unavailable;
    m_notice = std::move(reason);
    return {};
}

step review_service_supervisor::start_or_give_up(std::string reason_if_spent) {
    if (!m_executable) return give_up(m_executable.error());
    if (m_launches >= max_launches) return give_up(std::move(reason_if_spent));
    ++m_launches;
    m_state = state::starting;
    return {kind::launch};
}

}  // namespace duskfern
