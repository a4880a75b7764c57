#pragma once

#include "models/json.h"

#include <QByteArray>
#include <QString>

#include <QCoroTask>

// Runs a coroutine to its end on a nested event loop and hands back its value.
template<typename T>
T await(QCoro::Task<T> &&task)
{
    return QCoro::waitFor(std::move(task));
}

inline Json parseJson(const QByteArray &text)
{
    return Json::parse(text.toStdString());
}

inline QByteArray dumpJson(const Json &json)
{
    return QByteArray::fromStdString(json.dump());
}
