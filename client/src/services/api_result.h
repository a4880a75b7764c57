#pragma once

#include <QString>

#include <optional>
#include <utility>
#include <variant>

// The outcome of every service call: a payload on success, an error text to show the
// user on failure, and the HTTP status (0 when no usable answer was obtained).
template<typename T>
struct ApiResult
{
    std::optional<T> data;
    std::optional<QString> error;
    int statusCode = 0;

    // The only success test callers may use: no error and a 2xx status.
    bool isSuccess() const { return !error && statusCode >= 200 && statusCode <= 299; }

    static ApiResult success(std::optional<T> payload, int status)
    {
        return ApiResult{std::move(payload), std::nullopt, status};
    }

    static ApiResult failure(QString message, int status)
    {
        return ApiResult{std::nullopt, std::move(message), status};
    }
};

// Payload kind of the calls that return nothing but their status.
using NoPayload = std::monostate;
