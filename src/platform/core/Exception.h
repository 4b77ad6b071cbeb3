#pragma once
// The program's own exception class: what the standard exception box shows.
#include <stdexcept>
#include <string>

namespace platform {

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
};

// A text that is not a number of the asked kind.
class ConversionError : public Exception {
public:
    using Exception::Exception;
};

} // namespace platform
