#pragma once

// The app's private channel to its review service. The app makes a credential
// from the system's random source and hands it to the service it starts on its
// standard input and to its page through the bridge; no command line or
// environment carries it. The running service is recorded in the user's
// runtime directory, readable by the user alone, so another start of the app
// by the same user can use it; a service found there is used only once it
// proves, without being sent the credential, that it holds it. Free of any
// toolkit; glib_review_service.cpp runs it.

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "owner_proof.hpp"

namespace duskfern {

/// 32 bytes of the system's random source as 64 hex digits.
std::expected<std::string, std::string> make_credential();

/// The running service, as recorded for the user's later starts of the app.
struct service_record {
    int port = 0;
    long pid = 0;
    std::string token;
    friend bool operator==(const service_record&, const service_record&) = default;
};

inline constexpr std::string_view service_record_name = "review-service.json";

std::string record_json(const service_record& record);
std::optional<service_record> parse_record(std::string_view json);

/// The app's folder in the user's runtime directory.
std::filesystem::path private_runtime_dir(const std::filesystem::path& runtime_root);

/// Makes `dir` (mode 0700) when missing. One that is a link, not a directory or
/// not this user's is refused; one of this user's open to others is narrowed to 0700.
std::expected<void, std::string> prepare_private_dir(const std::filesystem::path& dir);
/// Writes the record in `dir` at once or not at all: a 0600 file of its own, renamed over the old.
std::expected<void, std::string> write_record(const std::filesystem::path& dir, const service_record& record);
/// The record in `dir`, when it is a regular file of this user that no one else may read or
/// write (anything else may have been put there by someone else, and is ignored).
std::optional<service_record> read_record(const std::filesystem::path& dir);
/// Removes the record when it still names `pid` (a later start may have replaced it).
void remove_record(const std::filesystem::path& dir, long pid);

/// What the service answers to a challenge (owner_proof.hpp).
using protocol::owner_proof;
/// A fresh challenge: 32 random bytes as hex.
std::string make_challenge();
/// The request asking the service on `port` for its proof; it carries no credential.
std::string proof_request(int port, std::string_view challenge);
/// Whether a raw HTTP answer to proof_request carries the proof of `credential`.
bool proof_holds(std::string_view raw_answer, std::string_view credential, int port, std::string_view challenge);

/// One HTTP/1.1 exchange with 127.0.0.1:port (the request asks to close), bounded by `limit`;
/// the raw answer, empty when nothing answered.
std::string loopback_exchange(int port, std::string_view request, std::chrono::milliseconds limit);
/// Whether the service on `port` proves, to a fresh challenge, that it holds `credential`.
bool service_proves(int port, std::string_view credential, std::chrono::milliseconds limit);

/// The service the record in `dir` names, when it proves it holds the record's credential;
/// the record is never taken on its word, and the credential never sent to it.
std::optional<service_record> adoptable_service(const std::filesystem::path& dir, std::chrono::milliseconds limit);

/// A port free on 127.0.0.1 at this moment, or 0.
int free_loopback_port();

}  // namespace duskfern
