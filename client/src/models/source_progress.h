#pragma once

#include "json.h"

#include <QList>
#include <QString>
#include <QVariantList>

// How far one source asked by a running search has got: "waiting", "asking", "done" or
// "failed", and the records it has found so far.
struct SourceProgress
{
    QString name;
    QString state;
    qint64 found = 0;

    bool hasEnded() const { return state == QLatin1String("done") || state == QLatin1String("failed"); }

    // The entries of an answer's "sources" array; strict about kinds, throws RecordError.
    static QList<SourceProgress> listFromJson(const Json &array);
    static Json listToJson(const QList<SourceProgress> &sources);
    // For QML: [{name, state, found}], in the service's order.
    static QVariantList listToQml(const QList<SourceProgress> &sources);

    bool operator==(const SourceProgress &) const = default;
};
