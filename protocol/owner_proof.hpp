#pragma once

// The proof a review service gives that it holds the app's credential. The app and the service
// both compute it, so it is written once, beside the protocol's schemas.

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <string>
#include <string_view>

namespace duskfern::protocol {

/// What a service holding `credential` and listening on `port` answers to `challenge`:
/// HMAC-SHA256 of "duskfern-review {port} {challenge}" keyed by the credential, as lower-case
/// hex. Only a holder of the credential can make it, and the port in it keeps a relay on another
/// port from passing on the real service's answer.
inline std::string owner_proof(std::string_view credential, int port, std::string_view challenge) {
    const std::string message = "duskfern-review " + std::to_string(port) + " " + std::string(challenge);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    HMAC(EVP_sha256(), credential.data(), static_cast<int>(credential.size()),
         reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest, &size);
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (unsigned int k = 0; k < size; ++k) {
        out.push_back(digits[digest[k] >> 4]);
        out.push_back(digits[digest[k] & 0xf]);
    }
    return out;
}

}  // namespace duskfern::protocol
