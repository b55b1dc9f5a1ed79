#pragma once

#include <stdexcept>
#include <string>

namespace ordanex::cad {

// A failed automation call: a cancelled pick, a refused value, a vanished server, a wrong
// value type. what() is the UTF-8 text the operator sees in the error box.
class AutomationError : public std::runtime_error {
public:
    enum class Kind { Failed, RetryLater, Rejected, UnknownMember, Disconnected, TypeMismatch };

    explicit AutomationError(const std::string& text, Kind kind = Kind::Failed) : std::runtime_error(text), kind_(kind)
    {}

    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

} // namespace ordanex::cad
