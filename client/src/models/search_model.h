#pragma once

#include "json.h"
#include "qml_value.h"
#include "source_progress.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

// A search's schedule of re-runs: every `everyDays` days, the last and the next as the
// service wrote them (ISO 8601).
struct SearchAlert
{
    qint64 everyDays = 0;
    std::optional<QString> lastRunAt;
    std::optional<QString> nextRunAt;

    // Strict about JSON kinds; throws RecordError. Null or absent is no alert.
    static std::optional<SearchAlert> fromJson(const Json *object);
    Json toJson() const;

    bool operator==(const SearchAlert &) const = default;
};

// One search job as the service reports it: what the user asked for and how far the
// service has got. Immutable: polling and reloads replace a record with a new one.
// QML reads it as the value type `searchModel`; absent optional fields read as null.
struct SearchModel
{
    Q_GADGET
    QML_VALUE_TYPE(searchModel)
    Q_PROPERTY(qint64 id MEMBER id CONSTANT)
    Q_PROPERTY(QString searchQuery MEMBER searchQuery CONSTANT)
    Q_PROPERTY(QVariant searchContext READ searchContextValue CONSTANT)
    Q_PROPERTY(QVariant researcherNames READ researcherNamesValue CONSTANT)
    Q_PROPERTY(QVariant yearStart READ yearStartValue CONSTANT)
    Q_PROPERTY(QVariant yearEnd READ yearEndValue CONSTANT)
    Q_PROPERTY(QString yearRange READ yearRange CONSTANT)
    Q_PROPERTY(qint64 numResults MEMBER numResults CONSTANT)
    Q_PROPERTY(QString status MEMBER status CONSTANT)
    Q_PROPERTY(bool isActive READ isActive CONSTANT)
    Q_PROPERTY(bool isCompleted READ isCompleted CONSTANT)
    Q_PROPERTY(qint64 totalResults MEMBER totalResults CONSTANT)
    Q_PROPERTY(qint64 totalFound MEMBER totalFound CONSTANT)
    Q_PROPERTY(qint64 duplicatesRemoved MEMBER duplicatesRemoved CONSTANT)
    Q_PROPERTY(QVariant authorFilter READ authorFilterValue CONSTANT)
    Q_PROPERTY(QVariant minCitations READ minCitationsValue CONSTANT)
    Q_PROPERTY(QVariant excludeKeywords READ excludeKeywordsValue CONSTANT)
    Q_PROPERTY(QVariant createdAt READ createdAtValue CONSTANT)
    Q_PROPERTY(QVariant completedAt READ completedAtValue CONSTANT)
    Q_PROPERTY(QVariant errorMessage READ errorMessageValue CONSTANT)
    Q_PROPERTY(QStringList failedSources READ failedSources CONSTANT)
    Q_PROPERTY(QString sourceErrorsText READ sourceErrorsText CONSTANT)
    Q_PROPERTY(bool isSnowball READ isSnowball CONSTANT)
    Q_PROPERTY(QVariant parentId READ parentIdValue CONSTANT)
    Q_PROPERTY(QVariant direction READ directionValue CONSTANT)
    Q_PROPERTY(QVariant seedCount READ seedCountValue CONSTANT)
    Q_PROPERTY(QVariantList sources READ sourcesValue CONSTANT)
    Q_PROPERTY(int sourcesEnded READ sourcesEnded CONSTANT)
    // 0 without an alert.
    Q_PROPERTY(int alertEveryDays READ alertEveryDays CONSTANT)
    Q_PROPERTY(QVariant alertNextRunAt READ alertNextRunAtValue CONSTANT)
    Q_PROPERTY(qint64 newResults MEMBER newResults CONSTANT)
    Q_PROPERTY(bool updating MEMBER updating CONSTANT)

public:
    qint64 id = 0;
    QString searchQuery;
    std::optional<QString> searchContext;
    std::optional<QString> researcherNames;
    std::optional<qint64> yearStart;
    std::optional<qint64> yearEnd;
    qint64 numResults = 100;
    QString status = QStringLiteral("pending");
    qint64 totalResults = 0;
    qint64 totalFound = 0;
    qint64 duplicatesRemoved = 0;
    std::optional<QString> authorFilter;
    std::optional<qint64> minCitations;
    std::optional<QString> excludeKeywords;
    std::optional<QString> createdAt;
    std::optional<QString> completedAt;
    std::optional<QString> errorMessage;
    // The sources that failed for this search and why, in the service's order; a
    // search that completed with some of them failed holds partial results.
    QList<QPair<QString, QString>> sourceErrors;
    // "query", or "snowball" for a search that follows the citations of papers (seeds)
    // of its parent search in a direction ("backward", "forward" or "both").
    QString kind = QStringLiteral("query");
    std::optional<qint64> parentId;
    std::optional<QString> direction;
    std::optional<qint64> seedCount;
    // The sources asked, while the search runs and after; empty from a service that does
    // not tell.
    QList<SourceProgress> sources;
    // A completed search the service re-runs on a schedule, the papers its re-runs added
    // that the user has not seen yet, and whether a re-run is under way.
    std::optional<SearchAlert> alert;
    qint64 newResults = 0;
    bool updating = false;

    // Strict about JSON kinds; throws RecordError and makes no partial record.
    static SearchModel fromJson(const Json &object);
    Json toJson() const;

    // Exact comparisons: "Completed" or " pending" match nothing.
    bool isPending() const { return status == QLatin1String("pending"); }
    bool isProcessing() const { return status == QLatin1String("processing"); }
    bool isCompleted() const { return status == QLatin1String("completed"); }
    bool isActive() const { return isPending() || isProcessing(); }
    bool isSnowball() const { return kind == QLatin1String("snowball"); }

    // "2015 - 2020", with "?" for a missing year.
    QString yearRange() const;
    QStringList failedSources() const;
    // "PubMed: rate limit reached (HTTP 429); CORE: timed out", empty when none failed.
    QString sourceErrorsText() const;

    QVariant searchContextValue() const { return qmlValue(searchContext); }
    QVariant researcherNamesValue() const { return qmlValue(researcherNames); }
    QVariant yearStartValue() const { return qmlValue(yearStart); }
    QVariant yearEndValue() const { return qmlValue(yearEnd); }
    QVariant authorFilterValue() const { return qmlValue(authorFilter); }
    QVariant minCitationsValue() const { return qmlValue(minCitations); }
    QVariant excludeKeywordsValue() const { return qmlValue(excludeKeywords); }
    QVariant createdAtValue() const { return qmlValue(createdAt); }
    QVariant completedAtValue() const { return qmlValue(completedAt); }
    QVariant errorMessageValue() const { return qmlValue(errorMessage); }
    QVariant parentIdValue() const { return qmlValue(parentId); }
    QVariant directionValue() const { return qmlValue(direction); }
    QVariant seedCountValue() const { return qmlValue(seedCount); }
    QVariantList sourcesValue() const { return SourceProgress::listToQml(sources); }
    // The sources that have answered or failed.
    int sourcesEnded() const;
    int alertEveryDays() const { return alert ? int(alert->everyDays) : 0; }
    QVariant alertNextRunAtValue() const { return qmlValue(alert ? alert->nextRunAt : std::nullopt); }
    // Whether the service is still at work on it: running, or re-running.
    bool isBusy() const { return isActive() || updating; }

    bool operator==(const SearchModel &) const = default;
};
