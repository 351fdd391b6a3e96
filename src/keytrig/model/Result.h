#pragma once

#include <optional>
#include <string>
#include <utility>

namespace keytrig::model {

// The one way the core, the file formats and the commands report a failure: a value or a
// plain success, or the one-line message that says why not. The message is for the user
// and is passed on unchanged. (Not named Status: X11 defines that as a macro.)

// A value, or the one-line message that says why there is none.
template <typename T>
class [[nodiscard]] Result {
  public:
    Result(T value) : value_(std::move(value)) {}
    static Result Failure(std::string message) {
        Result result;
        result.error_ = std::move(message);
        return result;
    }

    explicit operator bool() const { return value_.has_value(); }
    T& operator*() { return *value_; }
    const T& operator*() const { return *value_; }
    T* operator->() { return &*value_; }
    const T* operator->() const { return &*value_; }
    const std::string& error() const { return error_; }

  private:
    Result() = default;
    std::optional<T> value_;
    std::string error_;
};

// Success, or the one-line message of a failure.
class [[nodiscard]] Outcome {
  public:
    Outcome() = default;
    static Outcome Failure(std::string message) {
        Outcome outcome;
        outcome.error_ = message.empty() ? "failed" : std::move(message);
        return outcome;
    }

    explicit operator bool() const { return error_.empty(); }
    const std::string& error() const { return error_; }

  private:
    std::string error_;
};

}  // namespace keytrig::model
