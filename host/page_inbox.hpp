#pragma once

// Messages the host has for the page: files the user opened with the app and
// the review service's state. A message that comes before the page listens
// (a file named on the command line, a service that failed during start-up)
// is held until the page asks for it; later ones are delivered as events.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "policy.hpp"

namespace duskfern {

/// The event that carries one message to the page; its detail is the message.
inline constexpr std::string_view host_message_event = "inkwren:host";

class page_inbox {
public:
    /// The script that delivers the message now, or nullopt when it is held.
    std::optional<std::string> post(std::string message_json);
    /// The held messages as a JSON array; later messages go to the page at once.
    std::string take_held();
    /// A document is loading whose listeners are not in place yet.
    void page_reloading() { m_listening = false; }

private:
    std::vector<std::string> m_held;
    bool m_listening = false;
};

/// {"kind":"open","file":{name,size,url}}: a file to analyse on the new-review page.
std::string open_message(const dropped_file& file);
/// {"kind":"open-failed","name":…}: a file named for opening that cannot be read.
std::string open_failed_message(std::string_view name);
/// {"kind":"review-service","state":"unavailable","reason":…,"stopped":…}: no service can be had;
/// stopped when it had been running.
std::string review_service_unavailable_message(std::string_view reason, bool stopped);
/// {"kind":"review-service","state":"available"}: the service answers again.
std::string review_service_available_message();
/// {"kind":"external-failed","uri":…}: the system could not open a web address the user followed.
std::string external_open_failed_message(std::string_view uri);

std::string host_message_script(std::string_view message_json);

}  // namespace duskfern
