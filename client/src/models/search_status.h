#pragma once

#include "json.h"
#include "search_model.h"

#include <QList>
#include <QPair>
#include <QString>

#include <optional>

// A status answer: how far one search has got since its record was read. Polling lays it
// over the record it asked about.
struct SearchStatus
{
    QString status;
    qint64 totalResults = 0;
    std::optional<QString> completedAt;
    std::optional<QString> errorMessage;
    // Present when the answer names the sources that failed; a search that ends tells
    // here whether its results are partial.
    std::optional<QList<QPair<QString, QString>>> sourceErrors;
    // Present when the answer tells how far each source has got.
    std::optional<QList<SourceProgress>> sources;
    // Present from a service that re-runs searches.
    std::optional<qint64> newResults;
    std::optional<bool> updating;
    // Present with `updating`: the alert as it is now (none when off).
    std::optional<SearchAlert> alert;

    // Strict about JSON kinds, and the status is required; throws RecordError.
    static SearchStatus fromJson(const Json &object);

    // Whether the answer shows anything the record does not.
    bool changes(const SearchModel &record) const;
    // The record with this answer's news; what the answer leaves out stays as it was.
    SearchModel appliedTo(SearchModel record) const;
};
