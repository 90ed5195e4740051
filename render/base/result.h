#pragma once
// A value or the message that explains why there is none. Readers and writers
// report every failure this way; only main decides to stop the program.

#include <string>
#include <utility>
#include <variant>

namespace vistrace {

struct Failure {
    std::string message;
};

template <typename T>
class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::move(value)) {}
    Result(Failure failure) : state_(std::move(failure)) {}

    bool ok() const { return state_.index() == 0; }
    T& value() { return std::get<0>(state_); }
    const T& value() const { return std::get<0>(state_); }
    const std::string& error() const { return std::get<1>(state_).message; }

private:
    std::variant<T, Failure> state_;
};

// The value of a step that only succeeds or fails.
struct Done {};
using Status = Result<Done>;

}  // namespace vistrace
