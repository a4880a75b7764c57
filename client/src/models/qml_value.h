#pragma once

#include <QVariant>

#include <cstddef>
#include <optional>

// What QML reads for a missing value: null, never undefined. Records, list models and
// the answers of operations all go through here, so that QML meets one kind of
// "missing" whichever way it reads a value.
inline QVariant qmlNull()
{
    return QVariant::fromValue(nullptr);
}

// An optional value as QML reads it: the value, or null when it is absent.
template<typename T>
QVariant qmlValue(const std::optional<T> &value)
{
    return value ? QVariant::fromValue(*value) : qmlNull();
}
