#pragma once

#include "json.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// A completed search's papers summed up by the service: per year, per source and per exact
// set of sources, the leading venues and authors, the citation quartiles and the papers
// with a PDF link.
struct OverviewModel
{
    struct Count
    {
        QString label;
        qint64 papers = 0;
        bool operator==(const Count &) const = default;
    };
    struct Combination
    {
        QStringList sources;
        qint64 papers = 0;
        bool operator==(const Combination &) const = default;
    };

    qint64 papers = 0;
    // Ascending years, then "unknown" for papers without one.
    QList<Count> years;
    QList<Count> perSource;
    QList<Combination> combinations;
    QList<Count> venues;
    QList<Count> authors;
    std::optional<double> citationMin, citationQ1, citationMedian, citationQ3, citationMax;
    qint64 citationsMissing = 0;
    qint64 openAccess = 0;

    // Strict about JSON kinds; throws RecordError.
    static OverviewModel fromJson(const Json &object);

    bool operator==(const OverviewModel &) const = default;
};
