/*
 * Checks and converts what the new-search form holds, and builds the short texts shown for
 * searches and papers. The functions keep no state: apart from the one-argument relativeDate,
 * which reads the clock, they work from their arguments. Form input is trimmed before it is
 * judged, so white space alone counts as empty. Values that may be missing leave for QML through
 * qmlValue and come back as a QVariant, where invalid and null both mean "none".
 */
#include "search_texts.h"

#include "models/qml_value.h"

#include <limits>

QString SearchTexts::queryError(const QString &query)
{
    // The length is counted after trimming and in UTF-16 units, so "  ab  " has 2 and is refused
    // while "abc" passes. Blank text is caught first because it has its own message.
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty()) {
        return QStringLiteral("Search query is required");
    }
    if (trimmed.size() < 3) {
        return QStringLiteral("Query must be at least 3 characters");
    }
    return {};
}

std::optional<qint64> SearchTexts::parseMinCitations(const QString &text)
{
    const QString trimmed = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < trimmed.size() && (trimmed[i] == QLatin1Char('+') || trimmed[i] == QLatin1Char('-'))) {
        negative = trimmed[i] == QLatin1Char('-');
        ++i;
    }
    // Blank text and a lone sign both end here, with no digit left to read.
    if (i == trimmed.size()) {
        return std::nullopt;
    }
    // Accumulated as a negative number, whose range holds the most negative value too.
    qint64 value = 0;
    constexpr qint64 lowest = std::numeric_limits<qint64>::min();
    for (; i < trimmed.size(); ++i) {
        const char16_t c = trimmed[i].unicode();
        // Only ASCII digits pass; a decimal point, an inner space or a digit of another script
        // refuses the whole text.
        if (c < u'0' || c > u'9') {
            return std::nullopt;
        }
        const int digit = c - u'0';
        // Tested before multiplying, because signed overflow is undefined. Division truncates
        // towards zero, so the bound is exact: with value -922337203685477580, digit 8 gives the
        // same number as bound and passes, while digit 9 gives -922337203685477579 and is refused.
        if (value < (lowest + digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 - digit;
    }
    if (negative) {
        return value;
    }
    // The lowest value has no positive counterpart, so 9223372036854775808 is refused here
    // although the same digits after a minus sign are accepted above.
    if (value == lowest) {
        return std::nullopt;
    }
    return -value;
}

QVariant SearchTexts::minCitations(const QString &text)
{
    const std::optional<qint64> value = parseMinCitations(text);
    return qmlValue(value);
}

namespace {

// The trimmed text, or nothing when nothing remains.
std::optional<QString> trimmedText(const QString &text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

} // namespace

QVariant SearchTexts::optionalText(const QString &text)
{
    return qmlValue(trimmedText(text));
}

NewSearch SearchTexts::searchRequest(const QString &query, const QString &context,
                                     const QString &researcherNames, double yearStart, double yearEnd,
                                     int numResults, const QString &authorFilter,
                                     const QVariant &minCitations, const QString &excludeKeywords)
{
    NewSearch search;
    search.query = query.trimmed();
    search.context = trimmedText(context);
    search.researcherNames = trimmedText(researcherNames);
    // The cast drops any fraction, so 2019.9 becomes 2019. Both years must be finite and within 64
    // bits, as the conversion is undefined otherwise.
    search.yearStart = qint64(yearStart);
    search.yearEnd = qint64(yearEnd);
    search.numResults = numResults;
    search.authorFilter = trimmedText(authorFilter);
    // The field stays unset for undefined and for null, which keeps "no minimum" apart from a
    // minimum of 0.
    if (minCitations.isValid() && !minCitations.isNull()) {
        search.minCitations = minCitations.toLongLong();
    }
    search.excludeKeywords = trimmedText(excludeKeywords);
    return search;
}

QString SearchTexts::relativeDate(const QString &text, const QDateTime &now)
{
    const QDateTime when = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!when.isValid()) {
        return text;
    }
    const qint64 micros = (now.toMSecsSinceEpoch() - when.toMSecsSinceEpoch()) * 1000;
    // Integer division truncates towards zero, so an instant ahead gives a negative count.
    const qint64 minutes = micros / 60'000'000;
    if (minutes < 60) {
        return QStringLiteral("%1m ago").arg(minutes);
    }
    // Each unit is cut down, never rounded: 119 minutes give "1h ago", and 47 hours give "1d ago"
    // below.
    const qint64 hours = micros / 3'600'000'000;
    if (hours < 24) {
        return QStringLiteral("%1h ago").arg(hours);
    }
    const qint64 days = micros / 86'400'000'000;
    if (days < 7) {
        return QStringLiteral("%1d ago").arg(days);
    }
    // A text with an offset is dated by its UTC day: "2024-03-01T00:30:00+02:00" is 22:30 UTC the
    // day before and gives 29/2/2024.
    const QDate date = when.timeSpec() == Qt::LocalTime ? when.date() : when.toUTC().date();
    return QStringLiteral("%1/%2/%3").arg(date.day()).arg(date.month()).arg(date.year());
}

QString SearchTexts::relativeDate(const QString &text)
{
    return relativeDate(text, QDateTime::currentDateTime());
}

QString SearchTexts::emptyListHint(const QString &status)
{
    if (status.isEmpty()) {
        return QStringLiteral("Start a new search to see results here");
    }
    return QStringLiteral("No searches with status \"%1\"").arg(status);
}

QString SearchTexts::partialResultsNote(const QStringList &failedSources)
{
    if (failedSources.isEmpty()) {
        return {};
    }
    // constLast needs a non-empty list, which the return above ensures. Three names A, B, C become
    // "A, B and C"; a single name stands alone.
    QString names = failedSources.constLast();
    if (failedSources.size() > 1) {
        names = failedSources.mid(0, failedSources.size() - 1).join(QStringLiteral(", "))
            + QStringLiteral(" and ") + names;
    }
    return QStringLiteral("Partial results: ") + names + QStringLiteral(" failed");
}

QString SearchTexts::seedLinksText(const QVariant &relation, const QVariant &seedLinks)
{
    if (relation.isNull() || seedLinks.isNull() || !relation.isValid() || !seedLinks.isValid()) {
        return {};
    }
    const qint64 count = seedLinks.toLongLong();
    const QString papers = QStringLiteral("%1 of your papers").arg(count);
    const QString how = relation.toString();
    if (how == QLatin1String("reference")) {
        return QStringLiteral("Cited by ") + papers;
    }
    if (how == QLatin1String("citation")) {
        return QStringLiteral("Cites ") + papers;
    }
    if (how == QLatin1String("both")) {
        return QStringLiteral("Cites and is cited by ") + papers;
    }
    // A relation outside the three known words shows nothing rather than a wrong claim.
    return {};
}

QString SearchTexts::decisionText(const QString &decision)
{
    if (decision == QLatin1String("include")) {
        return QStringLiteral("Included");
    }
    if (decision == QLatin1String("exclude")) {
        return QStringLiteral("Excluded");
    }
    if (decision == QLatin1String("maybe")) {
        return QStringLiteral("Maybe");
    }
    return {};
}

QString SearchTexts::screenedText(int screened, int papers)
{
    return QStringLiteral("%1 of %2 screened").arg(screened).arg(papers);
}

QString SearchTexts::alertText(int everyDays)
{
    // Zero means no alert. Intervals without a word of their own are spelled out, so 14 gives
    // "Alert every 14 days".
    switch (everyDays) {
    case 0: return {};
    case 1: return QStringLiteral("Daily alert");
    case 7: return QStringLiteral("Weekly alert");
    case 30: return QStringLiteral("Monthly alert");
    default: return QStringLiteral("Alert every %1 days").arg(everyDays);
    }
}
