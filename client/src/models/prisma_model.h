#pragma once

#include "json.h"

#include <QList>
#include <QString>

#include <optional>

// The counts of a search's PRISMA 2020 flow as the service answers them: records found per
// source, removed before screening, and screened so far with their decisions.
struct PrismaModel
{
    struct Count
    {
        QString label;
        qint64 records = 0;
        bool operator==(const Count &) const = default;
    };
    struct CitationSearching
    {
        qint64 snowballs = 0;
        qint64 identified = 0;
        qint64 kept = 0;
        bool operator==(const CitationSearching &) const = default;
    };

    QList<Count> identifiedPerSource;
    qint64 identified = 0;
    qint64 duplicatesRemoved = 0;
    qint64 removedOther = 0;
    qint64 screened = 0;
    qint64 included = 0;
    qint64 excluded = 0;
    // Most frequent first; equal counts by reason.
    QList<Count> exclusionReasons;
    qint64 maybe = 0;
    qint64 undecided = 0;
    std::optional<CitationSearching> citationSearching;

    // Strict about JSON kinds; throws RecordError.
    static PrismaModel fromJson(const Json &object);

    bool operator==(const PrismaModel &) const = default;
};
