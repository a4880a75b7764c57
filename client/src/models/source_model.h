#pragma once

#include "json.h"

#include <QString>

// One scholarly source of the service, as its list of sources names it: papers found
// there carry `name` in their source text.
struct SourceModel
{
    QString id;
    QString name;
    // "search" for a source that is searched; one that only lends PDF links finds no paper.
    QString role;
    bool enabled = true;

    bool isSearched() const { return role == QLatin1String("search"); }

    // Strict about JSON kinds; throws RecordError and makes no partial record.
    static SourceModel fromJson(const Json &object);

    bool operator==(const SourceModel &) const = default;
};
