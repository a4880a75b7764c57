#pragma once

#include "json.h"
#include "qml_value.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The parameters of a new search, made by the form and sent as they are; absent optional
// values are left out of the request. QML holds it whole as the value type `newSearch`
// (SearchTexts.searchRequest makes it, SearchProvider.createSearch takes it), so no list
// of keys is kept anywhere but in toJson.
struct NewSearch
{
    Q_GADGET
    QML_VALUE_TYPE(newSearch)
    Q_PROPERTY(QString query MEMBER query CONSTANT)
    Q_PROPERTY(QVariant context READ contextValue CONSTANT)
    Q_PROPERTY(QVariant researcherNames READ researcherNamesValue CONSTANT)
    Q_PROPERTY(qint64 yearStart MEMBER yearStart CONSTANT)
    Q_PROPERTY(qint64 yearEnd MEMBER yearEnd CONSTANT)
    Q_PROPERTY(qint64 numResults MEMBER numResults CONSTANT)
    Q_PROPERTY(QVariant authorFilter READ authorFilterValue CONSTANT)
    Q_PROPERTY(QVariant minCitations READ minCitationsValue CONSTANT)
    Q_PROPERTY(QVariant excludeKeywords READ excludeKeywordsValue CONSTANT)

public:
    QString query;
    std::optional<QString> context;
    std::optional<QString> researcherNames;
    qint64 yearStart = 0;
    qint64 yearEnd = 0;
    qint64 numResults = 0;
    std::optional<QString> authorFilter;
    std::optional<qint64> minCitations;
    std::optional<QString> excludeKeywords;

    // The body of POST /search.
    Json toJson() const;

    QVariant contextValue() const { return qmlValue(context); }
    QVariant researcherNamesValue() const { return qmlValue(researcherNames); }
    QVariant authorFilterValue() const { return qmlValue(authorFilter); }
    QVariant minCitationsValue() const { return qmlValue(minCitations); }
    QVariant excludeKeywordsValue() const { return qmlValue(excludeKeywords); }

    bool operator==(const NewSearch &) const = default;
};

// A search that follows citations from papers of a completed search: the papers they
// cite ("backward"), the papers citing them ("forward") or both. No papers named means
// every paper of that search.
struct NewSnowball
{
    qint64 parentId = 0;
    QString direction;
    QList<qint64> paperIds;

    // The body of POST /search/{parentId}/snowball.
    Json toJson() const;

    bool operator==(const NewSnowball &) const = default;
};
