#pragma once

#include "api_result.h"

#include <QCoroTask>

#include <exception>

// Awaits a service call and turns anything it throws into a failure result, so that a
// state object's busy flags are always cleared, whatever goes wrong underneath.
template<typename T>
QCoro::Task<ApiResult<T>> guarded(QCoro::Task<ApiResult<T>> call)
{
    try {
        co_return co_await std::move(call);
    } catch (const std::exception &e) {
        co_return ApiResult<T>::failure(Failure{Failure::Kind::Other, QString::fromUtf8(e.what())});
    }
}
