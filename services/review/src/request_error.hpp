#pragma once
#include <string>

namespace review {

/// A request the service refuses, with the HTTP status and the message shown to the user.
struct request_error {
    int status = 400;
    std::string code;
    std::string message;
};

}  // namespace review
