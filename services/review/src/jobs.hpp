#pragma once
// The review jobs of this run, in memory. Requests threads create jobs and
// read their status; one worker thread runs them in order. A job and its
// idempotency key are forgotten an hour after it was created.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "submission.hpp"

namespace review {

using clock_fn = std::function<std::chrono::steady_clock::time_point()>;

struct accepted_job {
    std::string id;
    long long eta_ms = 0;
    bool repeated = false;  // the idempotency key named a job that already existed
};

/// What the worker needs to run a job: the job id and its submission.
struct queued_job {
    std::string id;
    std::shared_ptr<const submission> work;
};

/// The 503 answers of a full queue.
inline constexpr std::string_view busy_message = "评审服务繁忙，请稍后重试";
inline constexpr std::string_view queue_bytes_message = "排队等待评审的内容已达上限，请稍后重试";

class job_store {
public:
    struct limits {
        std::chrono::seconds ttl{3600};
        std::size_t max_waiting = 32;  // jobs queued but not yet running
        // Bytes of the submissions those jobs hold, so a few huge papers cannot
        // fill memory while they wait. At least one largest body (64 MB) fits.
        std::size_t max_waiting_bytes = 128u * 1024 * 1024;
    };

    explicit job_store(clock_fn now, limits lim);
    explicit job_store(clock_fn now) : job_store(std::move(now), limits{}) {}

    /// Queues a review. A known idempotency key returns the job it created first.
    /// `bytes` is the submission's size as received; it counts against the
    /// waiting-bytes limit until the worker takes the job.
    std::expected<accepted_job, request_error> create(std::string_view idempotency_key, submission work,
                                                      long long eta_ms, std::size_t bytes = 0);

    /// Whether a submission of this size would find room in the queue now, so a
    /// body that cannot be queued is refused before it is parsed. A known
    /// idempotency key always has room: it only returns its job.
    std::expected<void, request_error> check_room(std::string_view idempotency_key, std::size_t bytes);

    /// The status answer of a job as JSON text, or nullopt when it is unknown or expired.
    std::optional<std::string> status_json(std::string_view id);

    /// The status answer of a job once it has ended (done or failed), waiting at most `wait` for that;
    /// nullopt when it is still queued or running then, unknown, or the store was closed meanwhile.
    std::optional<std::string> ended_status_json(std::string_view id, std::chrono::milliseconds wait);

    /// Worker side: waits for the next queued job; nullopt once the store is closed.
    std::optional<queued_job> next_job();
    void report_progress(std::string_view id, int percent, std::string_view phase);
    void finish(std::string_view id, std::string result_json);
    void fail(std::string_view id, std::string_view message);

    /// Wakes the worker and makes next_job() return nullopt.
    void close();

private:
    struct job {
        std::string status = "queued";
        int progress = 0;
        std::string phase = "排队中";
        std::string idempotency_key;
        long long eta_ms = 0;
        std::chrono::steady_clock::time_point created;
        std::shared_ptr<const submission> work;  // released once the job has run
        std::size_t bytes = 0;                   // counted in m_waiting_bytes while queued
        std::string result_json;
        std::string error;
    };

    void expire_locked();
    std::optional<std::string> status_json_locked(std::string_view id);
    std::optional<queued_job> pop_locked();
    std::optional<request_error> refusal_locked(std::size_t bytes) const;

    clock_fn m_now;
    limits m_limits;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_ended;  // a job finished or failed, or the store closed
    std::map<std::string, job, std::less<>> m_jobs;
    std::map<std::string, std::string, std::less<>> m_by_key;  // idempotency key → job id
    std::deque<std::pair<std::chrono::steady_clock::time_point, std::string>> m_by_age;
    std::deque<std::string> m_waiting;
    std::size_t m_waiting_bytes = 0;
    bool m_closed = false;
};

/// A fresh job id: "rv_" and 32 hex digits (128 bits) from the system's random source.
std::string new_job_id();

}  // namespace review
