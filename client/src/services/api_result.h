#pragma once

#include <QString>

#include <chrono>
#include <optional>
#include <utility>
#include <variant>

// Why a call got no usable answer. The kind alone decides the text the user sees, so
// that no caller has to recognise a failure by the wording of its description.
struct Failure
{
    enum class Kind {
        Client, // the HTTP client could not carry the request out (refused, reset, closed)
        Timeout, // the time allowed for the whole answer ran out
        Network, // a socket failed underneath without the HTTP client reporting it
        Other, // anything else; its description is shown after a fixed opening
    };
    Kind kind = Kind::Other;
    // What went wrong, for the log and for `Other`.
    QString description;

    QString message() const
    {
        switch (kind) {
        case Kind::Client: return QStringLiteral("Network error. Please check your connection.");
        case Kind::Timeout: return QStringLiteral("Request timed out. Please try again.");
        case Kind::Network: return QStringLiteral("Cannot connect to server. Please check the server URL.");
        case Kind::Other: break;
        }
        return QStringLiteral("An unexpected error occurred: ") + description;
    }
};

// The outcome of every service call: a payload on success, an error text to show the
// user on failure, and the HTTP status (0 when no usable answer was obtained).
template<typename T>
struct ApiResult
{
    std::optional<T> data;
    std::optional<QString> error;
    int statusCode = 0;
    // Set when the call failed before a usable answer was read; a failure that the
    // service itself reported keeps its status instead and has no kind.
    std::optional<Failure::Kind> failureKind;
    // How long the service asked the client to wait before asking again (Retry-After),
    // when an error answer said so.
    std::optional<std::chrono::seconds> retryAfter;

    // The only success test callers may use: no error and a 2xx status.
    bool isSuccess() const { return !error && statusCode >= 200 && statusCode <= 299; }

    static ApiResult success(std::optional<T> payload, int status)
    {
        return ApiResult{std::move(payload), std::nullopt, status, std::nullopt, std::nullopt};
    }

    static ApiResult failure(QString message, int status)
    {
        return ApiResult{std::nullopt, std::move(message), status, std::nullopt, std::nullopt};
    }

    static ApiResult failure(const Failure &cause)
    {
        return ApiResult{std::nullopt, cause.message(), 0, cause.kind, std::nullopt};
    }

    // The same failure for a call of another payload kind.
    template<typename U>
    static ApiResult failureOf(const ApiResult<U> &failed)
    {
        return ApiResult{std::nullopt, failed.error.value_or(QStringLiteral("Request failed")),
                         failed.statusCode, failed.failureKind, failed.retryAfter};
    }
};

// Payload kind of the calls that return nothing but their status.
using NoPayload = std::monostate;
