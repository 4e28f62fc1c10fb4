#include "config.hpp"

#include <pthread.h>

#include <algorithm>

namespace duskfern {

permission_answer app_config::answer_for(std::string_view permission) const {
    const auto it = std::ranges::find(permissions, permission, &permission_rule::permission);
    return it == permissions.end() ? permission_answer::deny : it->answer;
}

std::expected<app_config, std::string> build_config(std::span<const embedded_file* const> files) {
    auto interface_store = store::build(files);
    if (!interface_store) return std::unexpected(interface_store.error());
    return app_config{
        .metadata = {},
        .window = {},
        .interface_store = std::move(*interface_store),
        // Only notifications are ever useful to the page; everything else a
        // page could ask for is refused without bothering the user.
        .permissions =
            {
                {"notifications", permission_answer::ask_user_once},
                {"camera", permission_answer::deny},
                {"microphone", permission_answer::deny},
                {"geolocation", permission_answer::deny},
                {"clipboard-read", permission_answer::deny},
            },
    };
}

bool run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& job) {
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
    const bool sized = pthread_attr_setstacksize(&attr, stack_bytes) == 0;
    pthread_t thread;
    auto trampoline = [](void* arg) -> void* {
        (*static_cast<const std::function<void()>*>(arg))();
        return nullptr;
    };
    const bool started =
        sized && pthread_create(&thread, &attr, trampoline, const_cast<std::function<void()>*>(&job)) == 0;
    pthread_attr_destroy(&attr);
    if (!started) return false;
    pthread_join(thread, nullptr);
    return true;
}

}  // namespace duskfern
