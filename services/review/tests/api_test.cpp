#include "api.hpp"

#include <gtest/gtest.h>

namespace review {
namespace {

TEST(origin_allowed, only_the_app_and_pages_on_this_machine) {
    const std::vector<std::pair<const char*, bool>> cases = {
        {"app://main", true},
        {"http://127.0.0.1:5173", true},
        {"http://localhost", true},
        {"https://localhost:8443", true},
        {"http://[::1]:3000", true},
        {"app://main.evil", false},
        {"app://other", false},
        {"http://127.0.0.1.evil.example", false},
        {"http://localhost.evil.example:80", false},
        {"http://127.0.0.2:5173", false},
        {"http://evil.example", false},
        {"file://", false},
        {"null", false},
        {"http://127.0.0.1:5173/", false},
    };
    for (const auto& [origin, allowed] : cases) EXPECT_EQ(origin_allowed(origin), allowed) << origin;
}

TEST(host_allowed, only_loopback_names_with_this_port) {
    const std::vector<std::pair<const char*, bool>> cases = {
        {"127.0.0.1:8788", true},
        {"localhost:8788", true},
        {"[::1]:8788", true},
        {"127.0.0.1", true},
        {"127.0.0.1:8789", false},
        {"evil.example:8788", false},
        {"127.0.0.1.nip.io:8788", false},
        {"localhost:8788x", false},
    };
    for (const auto& [host, allowed] : cases) EXPECT_EQ(host_allowed(host, 8788), allowed) << host;
}

}  // namespace
}  // namespace review
