#include <cstdio>
#include <optional>

#include "app_session.hpp"
#include "app_window.hpp"
#include "config.hpp"

int main(int argc, char** argv) {
    using namespace duskfern;
    std::optional<std::expected<app_config, std::string>> config;
    const bool ran = run_on_thread_with_stack(config_thread_stack, [&] { config = build_config(embedded_files()); });
    if (!ran || !config) {
        std::fputs("unable to create thread with 8MiB stack\n", stderr);
        return 101;
    }
    const std::expected<app_config, std::string>& built = *config;
    if (!built) {
        std::fprintf(stderr, "creating the generated configuration failed: %s\n", built.error().c_str());
        return 101;
    }
    // Every argument is a file to open; a running instance takes them instead.
    app_session session(built->metadata, std::vector<std::string>(argv + 1, argv + argc));
    if (session.handed_over()) return 0;
    run_hooks hooks;
    session.attach(hooks);
    auto run = run_app(*built, hooks);
    session.finish();
    if (!run) {
        std::fprintf(stderr, "error while running duskfern: %s\n", run.error().c_str());
        return 101;
    }
    return 0;
}
