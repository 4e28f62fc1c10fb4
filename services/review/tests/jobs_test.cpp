#include "jobs.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>
#include <thread>
#include <vector>

namespace review {
namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;

struct fake_clock {
    std::chrono::steady_clock::time_point now{};
    clock_fn fn() {
        return [this] { return now; };
    }
};

submission tiny_submission() {
    submission s;
    s.paragraphs.push_back({0, "前置", "正文。"});
    return s;
}

json status_of(job_store& jobs, const std::string& id) { return json::parse(*jobs.status_json(id)); }

TEST(job_store, a_repeated_idempotency_key_returns_the_first_job) {
    fake_clock clock;
    job_store jobs(clock.fn());
    const auto first = jobs.create("dx-1", tiny_submission(), 400);
    const auto again = jobs.create("dx-1", tiny_submission(), 900);
    const auto other = jobs.create("dx-2", tiny_submission(), 400);
    ASSERT_TRUE(first && again && other);
    EXPECT_EQ(again->id, first->id);
    EXPECT_EQ(again->eta_ms, 400);
    EXPECT_TRUE(again->repeated);
    EXPECT_NE(other->id, first->id);
    // The repeat queued nothing: the worker meets the two jobs, then the next one made.
    EXPECT_EQ(jobs.next_job()->id, first->id);
    EXPECT_EQ(jobs.next_job()->id, other->id);
    const auto later = jobs.create("dx-3", tiny_submission(), 400);
    EXPECT_EQ(jobs.next_job()->id, later->id);
}

TEST(job_store, jobs_without_a_key_are_never_merged) {
    fake_clock clock;
    job_store jobs(clock.fn());
    EXPECT_NE(jobs.create("", tiny_submission(), 1)->id, jobs.create("", tiny_submission(), 1)->id);
}

TEST(job_store, a_job_and_its_key_expire_an_hour_after_creation) {
    fake_clock clock;
    job_store jobs(clock.fn());
    const auto job = jobs.create("dx-1", tiny_submission(), 1);
    clock.now += 59min + 59s;
    EXPECT_TRUE(jobs.status_json(job->id));
    clock.now += 1s;
    EXPECT_FALSE(jobs.status_json(job->id));
    // The key is free again: the same key now makes a new job.
    const auto again = jobs.create("dx-1", tiny_submission(), 1);
    EXPECT_FALSE(again->repeated);
    EXPECT_NE(again->id, job->id);
}

TEST(job_store, status_follows_the_job_from_queued_to_done) {
    fake_clock clock;
    job_store jobs(clock.fn());
    const auto id = jobs.create("k", tiny_submission(), 1)->id;
    EXPECT_EQ(status_of(jobs, id), (json{{"id", id}, {"status", "queued"}, {"progress", 0}, {"phaseLabel", "排队中"}}));

    const auto taken = jobs.next_job();
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->id, id);
    jobs.report_progress(id, 40, "核对术语一致");
    EXPECT_EQ(status_of(jobs, id)["status"], "running");
    EXPECT_EQ(status_of(jobs, id)["progress"], 40);
    EXPECT_EQ(status_of(jobs, id)["phaseLabel"], "核对术语一致");

    jobs.finish(id, R"({"score":88.5,"issues":[]})");
    const auto done = status_of(jobs, id);
    EXPECT_EQ(done["status"], "done");
    EXPECT_EQ(done["progress"], 100);
    EXPECT_EQ(done["result"]["score"], 88.5);
}

TEST(job_store, a_failed_job_carries_its_message) {
    fake_clock clock;
    job_store jobs(clock.fn());
    const auto id = jobs.create("k", tiny_submission(), 1)->id;
    jobs.next_job();
    jobs.fail(id, "评审出错：x");
    const auto failed = status_of(jobs, id);
    EXPECT_EQ(failed["status"], "failed");
    EXPECT_EQ(failed["error"]["message"], "评审出错：x");
    EXPECT_FALSE(failed.contains("result"));
}

TEST(job_store, jobs_run_in_the_order_they_came) {
    fake_clock clock;
    job_store jobs(clock.fn());
    const auto a = jobs.create("a", tiny_submission(), 1)->id;
    const auto b = jobs.create("b", tiny_submission(), 1)->id;
    EXPECT_EQ(jobs.next_job()->id, a);
    EXPECT_EQ(jobs.next_job()->id, b);
    // Nothing else was left queued before a later job.
    const auto c = jobs.create("c", tiny_submission(), 1)->id;
    EXPECT_EQ(jobs.next_job()->id, c);
}

TEST(job_store, a_full_queue_refuses_with_busy_rather_than_growing) {
    fake_clock clock;
    job_store jobs(clock.fn(), {.ttl = 3600s, .max_waiting = 2});
    jobs.create("a", tiny_submission(), 1);
    jobs.create("b", tiny_submission(), 1);
    const auto refused = jobs.create("c", tiny_submission(), 1);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().status, 503);
    // A repeated key is still answered while the queue is full.
    EXPECT_TRUE(jobs.create("a", tiny_submission(), 1));
    jobs.next_job();
    EXPECT_TRUE(jobs.create("c", tiny_submission(), 1));
}

TEST(job_store, waiting_submissions_are_capped_by_their_bytes_not_only_their_number) {
    fake_clock clock;
    job_store jobs(clock.fn(), {.ttl = 3600s, .max_waiting = 32, .max_waiting_bytes = 100});
    ASSERT_TRUE(jobs.create("a", tiny_submission(), 1, 60));
    const auto refused = jobs.create("b", tiny_submission(), 1, 50);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().status, 503);
    EXPECT_EQ(refused.error().message, queue_bytes_message);
    // The same answer comes before parsing, from the body's size alone.
    EXPECT_EQ(jobs.check_room("b", 50).error().message, queue_bytes_message);
    // Exactly the limit fits; one byte more does not.
    EXPECT_TRUE(jobs.check_room("c", 40));
    ASSERT_TRUE(jobs.create("c", tiny_submission(), 1, 40));
    EXPECT_FALSE(jobs.check_room("", 1));
    // A repeated key only names its job, so it is answered while the queue is full.
    EXPECT_TRUE(jobs.check_room("a", 60));
    EXPECT_TRUE(jobs.create("a", tiny_submission(), 1, 60)->repeated);
    // A job the worker took no longer waits: its bytes make room.
    jobs.next_job();
    EXPECT_TRUE(jobs.create("b", tiny_submission(), 1, 50));
}

TEST(job_store, the_largest_submission_fits_an_empty_queue_and_expired_jobs_give_their_bytes_back) {
    fake_clock clock;
    job_store jobs(clock.fn(), {.ttl = 3600s, .max_waiting = 32, .max_waiting_bytes = 100});
    ASSERT_TRUE(jobs.create("whole", tiny_submission(), 1, 100));
    EXPECT_FALSE(jobs.create("more", tiny_submission(), 1, 1));
    clock.now += 2h;
    EXPECT_TRUE(jobs.create("after", tiny_submission(), 1, 100));
}

TEST(job_store, the_default_byte_limit_holds_two_of_the_largest_bodies) {
    fake_clock clock;
    job_store jobs(clock.fn());
    constexpr std::size_t largest = 64u * 1024 * 1024;
    EXPECT_TRUE(jobs.create("a", tiny_submission(), 1, largest));
    EXPECT_TRUE(jobs.create("b", tiny_submission(), 1, largest));
    EXPECT_EQ(jobs.create("c", tiny_submission(), 1, largest).error().message, queue_bytes_message);
}

TEST(job_store, a_job_that_expired_while_waiting_is_skipped_by_the_worker) {
    fake_clock clock;
    job_store jobs(clock.fn());
    jobs.create("old", tiny_submission(), 1);
    clock.now += 2h;
    const auto fresh = jobs.create("new", tiny_submission(), 1)->id;
    EXPECT_EQ(jobs.next_job()->id, fresh);
}

TEST(job_store, close_releases_a_waiting_worker) {
    job_store jobs([] { return std::chrono::steady_clock::now(); });
    std::optional<queued_job> got = queued_job{};
    std::thread worker([&] { got = jobs.next_job(); });
    jobs.close();
    worker.join();
    EXPECT_FALSE(got);
}

// A submission's answer waits for its job's end: the end's status answer when the job ends within the wait,
// nothing when it is still under way, unknown, or the store closes. The waits that would run out are either
// zero or far longer than any of these jobs takes, so no case depends on the machine's speed.
TEST(job_store, an_ended_status_is_answered_once_the_job_ends_within_the_wait) {
    job_store jobs([] { return std::chrono::steady_clock::now(); });
    const auto finished = jobs.create("a", tiny_submission(), 1)->id;
    jobs.next_job();
    jobs.finish(finished, R"({"score":88.5})");
    EXPECT_EQ(json::parse(*jobs.ended_status_json(finished, 0ms))["result"]["score"], 88.5);

    const auto failed = jobs.create("b", tiny_submission(), 1)->id;
    jobs.next_job();
    jobs.fail(failed, "评审出错：x");
    EXPECT_EQ(json::parse(*jobs.ended_status_json(failed, 0ms))["error"]["message"], "评审出错：x");

    const auto queued = jobs.create("c", tiny_submission(), 1)->id;
    EXPECT_FALSE(jobs.ended_status_json(queued, 0ms));
    jobs.next_job();
    jobs.report_progress(queued, 50, "核对术语一致");
    EXPECT_FALSE(jobs.ended_status_json(queued, 0ms)) << "a running job has not ended";
    EXPECT_FALSE(jobs.ended_status_json("rv_unknown", 60s));

    // Ended by the worker while the answer waits.
    std::thread worker([&] { jobs.finish(queued, R"({"score":70})"); });
    const auto ended = jobs.ended_status_json(queued, 60s);
    worker.join();
    ASSERT_TRUE(ended);
    EXPECT_EQ(json::parse(*ended)["status"], "done");
    EXPECT_EQ(json::parse(*ended)["result"]["score"], 70);
}

TEST(job_store, close_releases_an_answer_waiting_for_its_job) {
    job_store jobs([] { return std::chrono::steady_clock::now(); });
    const auto id = jobs.create("a", tiny_submission(), 1)->id;
    std::optional<std::string> got = "not answered";
    std::thread answer([&] { got = jobs.ended_status_json(id, 60s); });
    jobs.close();
    answer.join();
    EXPECT_FALSE(got);
}

TEST(job_ids, carry_128_random_bits_and_are_safe_in_a_path) {
    const auto a = new_job_id(), b = new_job_id();
    EXPECT_NE(a, b);
    EXPECT_EQ(a.size(), 3u + 32u);
    EXPECT_EQ(a.find_first_not_of("rv_0123456789abcdef"), std::string::npos);
    // Every hex digit takes all sixteen values over many ids: no part is fixed or drawn from a narrower range.
    std::vector<std::set<char>> seen(32);
    for (int k = 0; k < 400; ++k) {
        const auto id = new_job_id();
        for (std::size_t d = 0; d < 32; ++d) seen[d].insert(id[3 + d]);
    }
    for (std::size_t d = 0; d < 32; ++d) EXPECT_EQ(seen[d].size(), 16u) << "digit " << d;
}

}  // namespace
}  // namespace review
