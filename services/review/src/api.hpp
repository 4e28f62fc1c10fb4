#pragma once
// The service's HTTP surface, independent of the server library:
//   POST /v1/reviews        submit a paper, answer {id, etaMs, status}; a job that
//                           ends within a short wait is answered as its status
//                           answer is (with its result or error), so the client
//                           need not ask again
//   GET  /v1/reviews/{id}   the job's status, and its result once done
//   GET  /v1/health         the loaded assets
//   GET  /v1/packs          the skill, norm and kb packs reviews use now
//   PUT  /v1/packs/{id}/{version}   install a pack (body: its bytes; header
//                           X-Pack-SHA256: the digest the app verified)
//   DELETE /v1/packs/{id}   remove the user's version; the shipped one serves again
//   GET  /v1/proof?challenge={hex}  {proof}: shows the caller that this service
//                           holds a credential without the caller sending it
// Only the app's own origin (and, without a credential, pages on this machine)
// may read answers, and only requests addressed to this machine's loopback
// names are served, so a web page elsewhere cannot reach the service through
// DNS rebinding.
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "jobs.hpp"
#include "owner_proof.hpp"
#include "pack_store.hpp"
#include "rule_pack.hpp"

namespace review {

struct http_request {
    std::string method;
    std::string path;
    std::map<std::string, std::string, std::less<>> headers;  // names in lower case
    std::string body;
    std::map<std::string, std::string, std::less<>> params;  // the query's, decoded
};

/// The value of a request header (name in lower case), or empty when absent.
std::string header(const http_request& r, std::string_view name);

struct http_response {
    int status = 200;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

/// The largest request body the service reads (a submission, a pack).
inline constexpr std::size_t max_body_bytes = 64u * 1024 * 1024;
inline constexpr std::string_view too_large_message = "提交内容超过 64 MB";

/// app://main (the desktop window) and http(s) pages served from 127.0.0.1, localhost or [::1].
bool origin_allowed(std::string_view origin);

/// The page origins a service answers. The app's own origin always; pages on
/// this machine only when `loopback_pages`; and the origins named for it
/// (exact, or "scheme://host:*" for that host on any port).
struct origin_rules {
    bool loopback_pages = true;
    std::vector<std::string> named;
    bool allows(std::string_view origin) const;
};

/// What the service answers to a challenge (owner_proof.hpp).
using duskfern::protocol::owner_proof;

/// A challenge is 32 to 128 hex digits.
bool valid_challenge(std::string_view challenge);
/// 127.0.0.1, localhost or [::1], with this service's port or none.
bool host_allowed(std::string_view host, int port);

/// Whether an Authorization header is "Bearer {token}", compared in time
/// independent of where the texts first differ.
bool bearer_matches(std::string_view authorization, std::string_view token);

/// A JSON error answer: {"code": …, "message": …}.
http_response error_response(int status, std::string_view code, std::string_view message);

class review_api {
public:
    /// Reviews with the store's packs of the moment.
    review_api(job_store& jobs, pack_store& store, int port);
    http_response handle(const http_request& request) const;
    /// The refusal a request earns from its head alone (its address, its
    /// origin, the queue's room for its declared size), so a body that would
    /// be refused is never read; nullopt to read it. The cap on a body's size
    /// is the server's (max_body_bytes).
    std::optional<http_response> admit(const http_request& head, std::size_t declared) const;
    /// From now on every request but a CORS preflight must carry "Authorization: Bearer {token}".
    void require_credential(std::string token) { m_token = std::move(token); }
    /// Without a credential, requests that change state (a submission, a pack
    /// installed or removed) are refused with how to set one.
    void refuse_changes_without_credential() { m_changes_need_credential = true; }
    void allow_origins(origin_rules rules) { m_origins = std::move(rules); }
    /// How long a submission's answer waits for its job to end; zero answers at once.
    void answer_ended_within(std::chrono::milliseconds wait) { m_answer_wait = wait; }
    const origin_rules& origins() const { return m_origins; }

private:
    http_response proof(const http_request& request) const;
    http_response submit(const http_request& request) const;
    http_response status(std::string_view encoded_id) const;
    http_response health() const;
    http_response packs(const http_request& request) const;

    job_store& m_jobs;
    pack_store& m_store;
    int m_port;
    std::string m_token;  // empty: no credential asked for
    bool m_changes_need_credential = false;
    origin_rules m_origins;
    // Most reviews end within a fraction of a second: waiting this long for one spares the client a
    // request and the time between its requests; a longer job is answered as queued and then asked after.
    std::chrono::milliseconds m_answer_wait{1000};
};

/// Runs one job taken from the store and records its result or failure.
void run_job(const queued_job& job, const asset_library& assets, job_store& jobs, std::string_view today);

/// Today's local date as "YYYY-MM-DD".
std::string local_date();

}  // namespace review
