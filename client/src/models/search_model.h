#pragma once

#include "json.h"

#include <QString>

#include <optional>

// One search job as the service reports it: what the user asked for and how far the
// service has got. Immutable: polling and reloads replace a record with a new one.
struct SearchModel
{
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

    // Strict about JSON kinds; throws RecordError and makes no partial record.
    static SearchModel fromJson(const Json &object);
    Json toJson() const;

    // Exact comparisons: "Completed" or " pending" match nothing.
    bool isPending() const { return status == QLatin1String("pending"); }
    bool isProcessing() const { return status == QLatin1String("processing"); }
    bool isCompleted() const { return status == QLatin1String("completed"); }
    bool isActive() const { return isPending() || isProcessing(); }

    // "2015 - 2020", with "?" for a missing year.
    QString yearRange() const;

    bool operator==(const SearchModel &) const = default;
};
