#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "store.hpp"

namespace duskfern {

struct app_metadata {
    std::string_view product_name = "inkwren";
    std::string_view version = DUSKFERN_VERSION;  // the project's version, set by the build
    std::string_view description = "inkwren — 本机论文评审客户端";
    std::string_view executable = "duskfern";
    std::string_view identifier = "org.duskfern.inkwren";
};

struct window_description {
    std::string_view label = "main";
    std::string_view title = "inkwren";
    std::string_view start_path = "index.html";
    int width = 1100;
    int height = 580;
    int min_width = 880;
    int min_height = 520;
    bool centered = true;
    bool resizable = true;
    bool decorated = true;
    bool accepts_file_drops = true;
};

/// What the host answers when the page asks for a capability.
enum class permission_answer { ask_user_once, deny };

struct permission_rule {
    std::string_view permission;  ///< "notifications", "camera", …
    permission_answer answer;
};

struct app_config {
    app_metadata metadata;
    window_description window;
    store interface_store;
    std::vector<permission_rule> permissions;

    permission_answer answer_for(std::string_view permission) const;
};

/// Builds the configuration; fails only if the embedded store is unusable.
std::expected<app_config, std::string> build_config(std::span<const embedded_file* const> files);

inline constexpr std::size_t config_thread_stack = 8 * 1024 * 1024;

/// Runs job on a new thread with the given stack size and waits for it.
/// Returns false when no such thread can be created.
bool run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& job);

}  // namespace duskfern
