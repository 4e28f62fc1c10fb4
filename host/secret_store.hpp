#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace duskfern {

/// The platform's protected per-user storage for the one secret the page
/// keeps (the asset-service token). Every call completes asynchronously on
/// the main loop: a locked keyring may prompt the user.
class secret_store {
public:
    using lookup_done = std::function<void(std::expected<std::optional<std::string>, std::string>)>;
    using write_done = std::function<void(std::expected<void, std::string>)>;

    virtual ~secret_store() = default;
    virtual void lookup(lookup_done done) = 0;
    virtual void save(std::string secret, write_done done) = 0;
    virtual void clear(write_done done) = 0;
};

/// The platform's store (libsecret's Secret Service on Linux).
std::unique_ptr<secret_store> make_platform_secret_store();

}  // namespace duskfern
