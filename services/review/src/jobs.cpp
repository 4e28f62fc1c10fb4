#include "jobs.hpp"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <nlohmann/json.hpp>
#include <system_error>

namespace review {

std::string new_job_id() {
    // 128 bits straight from the kernel's generator: an id is the only thing
    // standing between a job's result and anyone who can guess it.
    std::array<unsigned char, 16> bits{};
    for (std::size_t got = 0; got < bits.size();) {
        const ssize_t n = ::getrandom(bits.data() + got, bits.size() - got, 0);
        if (n < 0 && errno != EINTR) throw std::system_error(errno, std::generic_category(), "getrandom");
        if (n > 0) got += static_cast<std::size_t>(n);
    }
    static constexpr char digits[] = "0123456789abcdef";
    std::string id = "rv_";
    for (const unsigned char b : bits) {
        id.push_back(digits[b >> 4]);
        id.push_back(digits[b & 0xF]);
    }
    return id;
}

job_store::job_store(clock_fn now, limits lim) : m_now(std::move(now)), m_limits(lim) {}

void job_store::expire_locked() {
    const auto now = m_now();
    while (!m_by_age.empty() && now - m_by_age.front().first >= m_limits.ttl) {
        const auto it = m_jobs.find(m_by_age.front().second);
        if (it != m_jobs.end()) {
            if (it->second.status == "queued") m_waiting_bytes -= it->second.bytes;
            if (!it->second.idempotency_key.empty()) m_by_key.erase(it->second.idempotency_key);
            m_jobs.erase(it);
        }
        m_by_age.pop_front();
    }
}

std::optional<request_error> job_store::refusal_locked(std::size_t bytes) const {
    if (m_waiting.size() >= m_limits.max_waiting) return request_error{503, "busy", std::string(busy_message)};
    // Never more than the limit is counted, so the subtraction cannot wrap.
    if (bytes > m_limits.max_waiting_bytes - m_waiting_bytes)
        return request_error{503, "busy", std::string(queue_bytes_message)};
    return std::nullopt;
}

std::expected<void, request_error> job_store::check_room(std::string_view idempotency_key, std::size_t bytes) {
    std::lock_guard lock(m_mutex);
    expire_locked();
    if (!idempotency_key.empty() && m_by_key.contains(idempotency_key)) return {};
    if (auto refusal = refusal_locked(bytes)) return std::unexpected(std::move(*refusal));
    return {};
}

std::expected<accepted_job, request_error> job_store::create(std::string_view idempotency_key, submission work,
                                                             long long eta_ms, std::size_t bytes) {
    std::lock_guard lock(m_mutex);
    expire_locked();
    if (!idempotency_key.empty()) {
        if (const auto known = m_by_key.find(idempotency_key); known != m_by_key.end())
            return accepted_job{known->second, m_jobs.at(known->second).eta_ms, true};
    }
    if (auto refusal = refusal_locked(bytes)) return std::unexpected(std::move(*refusal));
    std::string id = new_job_id();
    job j;
    j.idempotency_key = std::string(idempotency_key);
    j.eta_ms = eta_ms;
    j.created = m_now();
    j.work = std::make_shared<const submission>(std::move(work));
    j.bytes = bytes;
    m_by_age.emplace_back(j.created, id);
    m_waiting.push_back(id);
    m_waiting_bytes += bytes;
    if (!j.idempotency_key.empty()) m_by_key.emplace(j.idempotency_key, id);
    m_jobs.emplace(id, std::move(j));
    m_wake.notify_one();
    return accepted_job{std::move(id), eta_ms, false};
}

std::optional<std::string> job_store::status_json(std::string_view id) {
    std::lock_guard lock(m_mutex);
    return status_json_locked(id);
}

std::optional<std::string> job_store::ended_status_json(std::string_view id, std::chrono::milliseconds wait) {
    std::unique_lock lock(m_mutex);
    const auto ended = [&] {
        const auto it = m_jobs.find(id);
        return m_closed || it == m_jobs.end() || it->second.status == "done" || it->second.status == "failed";
    };
    // An unknown job counts as ended, and answers nullopt below.
    if (!m_ended.wait_for(lock, wait, ended) || m_closed) return std::nullopt;
    return status_json_locked(id);
}

std::optional<std::string> job_store::status_json_locked(std::string_view id) {
    expire_locked();
    const auto it = m_jobs.find(id);
    if (it == m_jobs.end()) return std::nullopt;
    const job& j = it->second;
    nlohmann::json head = {{"id", it->first}, {"status", j.status}, {"progress", j.progress}, {"phaseLabel", j.phase}};
    if (j.status == "failed") head["error"] = {{"message", j.error}};
    std::string text = head.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    if (j.status == "done") {
        // The result was serialised once when the job finished; polls only splice it in.
        text.pop_back();
        text.append(",\"result\":").append(j.result_json).push_back('}');
    }
    return text;
}

std::optional<queued_job> job_store::pop_locked() {
    while (!m_waiting.empty()) {
        std::string id = std::move(m_waiting.front());
        m_waiting.pop_front();
        const auto it = m_jobs.find(id);
        if (it == m_jobs.end()) continue;  // expired while waiting
        m_waiting_bytes -= it->second.bytes;
        it->second.status = "running";
        it->second.phase = "开始评审";
        return queued_job{std::move(id), it->second.work};
    }
    return std::nullopt;
}

std::optional<queued_job> job_store::next_job() {
    std::unique_lock lock(m_mutex);
    m_wake.wait(lock, [&] { return m_closed || !m_waiting.empty(); });
    if (m_closed) return std::nullopt;
    return pop_locked();
}

void job_store::report_progress(std::string_view id, int percent, std::string_view phase) {
    std::lock_guard lock(m_mutex);
    if (const auto it = m_jobs.find(id); it != m_jobs.end()) {
        it->second.progress = percent;
        it->second.phase = std::string(phase);
    }
}

void job_store::finish(std::string_view id, std::string result_json) {
    std::lock_guard lock(m_mutex);
    if (const auto it = m_jobs.find(id); it != m_jobs.end()) {
        it->second.status = "done";
        it->second.progress = 100;
        it->second.phase = "评审完成";
        it->second.result_json = std::move(result_json);
        it->second.work.reset();
    }
    m_ended.notify_all();
}

void job_store::fail(std::string_view id, std::string_view message) {
    std::lock_guard lock(m_mutex);
    if (const auto it = m_jobs.find(id); it != m_jobs.end()) {
        it->second.status = "failed";
        it->second.phase = "评审失败";
        it->second.error = std::string(message);
        it->second.work.reset();
    }
    m_ended.notify_all();
}

void job_store::close() {
    std::lock_guard lock(m_mutex);
    m_closed = true;
    m_wake.notify_all();
    m_ended.notify_all();
}

}  // namespace review
