#include "page_inbox.hpp"

namespace duskfern {

std::optional<std::string> page_inbox::post(std::string message_json) {
    if (m_listening) return host_message_script(message_json);
    m_held.push_back(std::move(message_json));
    return std::nullopt;
}

std::string page_inbox::take_held() {
    m_listening = true;
    std::string list = "[";
    for (const auto& message : m_held) list += (list.size() > 1 ? "," : "") + message;
    m_held.clear();
    return list + "]";
}

std::string open_message(const dropped_file& file) {
    return R"({"kind":"open","file":{"name":)" + json_string(file.name) + R"(,"size":)" + std::to_string(file.size) +
           R"(,"url":)" + json_string(file.url) + "}}";
}

std::string open_failed_message(std::string_view name) {
    return R"({"kind":"open-failed","name":)" + json_string(name) + "}";
}

std::string external_open_failed_message(std::string_view uri) {
    return R"({"kind":"external-failed","uri":)" + json_string(uri) + "}";
}

std::string review_service_unavailable_message(std::string_view reason, bool stopped) {
    return R"({"kind":"review-service","state":"unavailable","reason":)" + json_string(reason) + R"(,"stopped":)" +
           (stopped ? "true" : "false") + "}";
}

std::string review_service_available_message() { return R"({"kind":"review-service","state":"available"})"; }

std::string host_message_script(std::string_view message_json) {
    return "window.dispatchEvent(new CustomEvent('" + std::string(host_message_event) +
           "',{detail:" + std::string(message_json) + "}));";
}

}  // namespace duskfern
