#pragma once

#include "models/user_stats.h"

#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <QCoroQmlTask>

#include <optional>

// The dashboard's statistics: the four counters of the service's statistics answer,
// shown as they come (UserStats). The first answer, good or bad, ends loading for good; later
// answers replace the numbers only when they succeed.
class DashboardStats : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)
    Q_PROPERTY(QStringList values READ values NOTIFY changed)
public:
    using QObject::QObject;

    bool isLoading() const { return m_isLoading; }
    QStringList values() const { return m_stats.values; }

    // Asks the service for the statistics; the promise settles when the answer is in.
    Q_INVOKABLE QCoro::QmlTask load();

signals:
    void changed();

private:
    bool m_isLoading = true;
    UserStats m_stats = UserStats::none();
};

// Texts of the dashboard's welcome card.
class DashboardTexts : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    // "Welcome, <display name>!", or "Welcome, Researcher!" without a user.
    Q_INVOKABLE static QString greeting(const QVariant &user);
    // "Premium Member", or "<n> free searches left today" (0 without a user).
    Q_INVOKABLE static QString accountLine(const QVariant &user);
    // "COMPLETED • 42 papers • 2015 - 2020"
    Q_INVOKABLE static QString searchSubtitle(const QString &status, qint64 totalResults,
                                              const QString &yearRange);
};
