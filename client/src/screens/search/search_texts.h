#pragma once

#include "models/new_search.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The rules of the new-search form and the texts of the searches list: query checks,
// the "Min Citations" reading, the request the form sends, and relative dates.
class SearchTexts : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    // The message under the query field, or an empty text when the query is valid.
    Q_INVOKABLE static QString queryError(const QString &query);

    // An optional sign and decimal digits, white space around ignored; anything else,
    // or a value beyond 64 bits, gives no minimum.
    static std::optional<qint64> parseMinCitations(const QString &text);
    // The same for QML: the number, or null.
    Q_INVOKABLE static QVariant minCitations(const QString &text);

    // The trimmed text, or null when nothing remains.
    Q_INVOKABLE static QVariant optionalText(const QString &text);

    // The new search the form asks for, as SearchProvider.createSearch takes it: texts
    // trimmed, empty optional texts left out, years as whole numbers.
    Q_INVOKABLE static NewSearch searchRequest(const QString &query, const QString &context,
                                               const QString &researcherNames, double yearStart,
                                               double yearEnd, int numResults, const QString &authorFilter,
                                               const QVariant &minCitations, const QString &excludeKeywords);

    // "12m ago", "3h ago", "2d ago", then "day/month/year"; an unreadable text is
    // returned unchanged. A text with a zone designator is an instant, read and dated
    // in UTC; one without is local time.
    static QString relativeDate(const QString &text, const QDateTime &now);
    Q_INVOKABLE static QString relativeDate(const QString &text);

    // The empty searches list's second line for a status filter ("" for all).
    Q_INVOKABLE static QString emptyListHint(const QString &status);
    // The line above a search's papers when some of its sources failed ("Partial
    // results: PubMed and CORE failed"); empty when every source answered.
    Q_INVOKABLE static QString partialResultsNote(const QStringList &failedSources);
    // How a snowball's paper is linked to the seeds: "Cited by 7 of your papers" (seeds
    // cite it), "Cites 3 of your papers", "Cites and is cited by 2 of your papers"; empty
    // for a paper no snowball found.
    Q_INVOKABLE static QString seedLinksText(const QVariant &relation, const QVariant &seedLinks);
    // A screening decision as shown: "Included", "Excluded", "Maybe"; empty for none.
    Q_INVOKABLE static QString decisionText(const QString &decision);
    // The screening's progress: "120 of 480 screened".
    Q_INVOKABLE static QString screenedText(int screened, int papers);
    // An alert's schedule: "Daily alert", "Weekly alert", "Monthly alert", or "Alert every
    // n days"; empty for none.
    Q_INVOKABLE static QString alertText(int everyDays);
};
