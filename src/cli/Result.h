/*
 * Carries either success or a one-line error message back from a call, with or without a value.
 */
#pragma once

#include <optional>
#include <string>
#include <utility>

// A value, or the one-line message that says why there is none.
template <typename T>
class Result {
  public:
    Result(T value) : value_(std::move(value)) {}
    static Result Failure(std::string message) {
        Result result;
        result.error_ = std::move(message);
        return result;
    }

    // The value decides, not the message, so a failure with an empty message still tests false.
    explicit operator bool() const { return value_.has_value(); }
    // Test the result first: dereferencing a failed one is undefined behaviour.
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
class Status {
  public:
    Status() = default;
    static Status Failure(std::string message) {
        Status status;
        // An empty error means success here, so an empty failure message is replaced to keep the
        // failure visible.
        status.error_ = message.empty() ? "failed" : std::move(message);
        return status;
    }

    explicit operator bool() const { return error_.empty(); }
    const std::string& error() const { return error_; }

  private:
    std::string error_;
};
