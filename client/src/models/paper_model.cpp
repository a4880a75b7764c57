/*
 * Converts papers and their screening decisions between JSON and records, and derives sortable
 * numbers from their texts. Reading goes through present(), which makes a missing key and a null
 * the same case, and then through a helper that yields a text, a number or nothing. A value of an
 * unusable kind therefore leaves a default or an empty optional instead of stopping the read.
 * Writing leaves out the optional keys whose absence reads back as the same state. citationCount()
 * and yearInt() work on the stored text at each call and keep no result.
 */
#include "paper_model.h"

#include <QStringList>

#include <limits>

namespace {

// The pointer leads into `object`, so it is valid only while that object lives and stays
// unchanged.
const Json *present(const Json &object, const char *key)
{
    const auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

QString text(const Json &object, const char *key, const QString &fallback)
{
    const Json *value = present(object, key);
    return value ? PaperModel::textForm(*value) : fallback;
}

std::optional<QString> optionalText(const Json &object, const char *key)
{
    const Json *value = present(object, key);
    return value ? std::optional<QString>(PaperModel::textForm(*value)) : std::nullopt;
}

// An integer within 64 bits; anything else is no number.
std::optional<qint64> wholeNumber(const Json *value)
{
    // Real numbers and texts are refused, even whole ones: 12 passes, 12.0 and "12" do not.
    if (!value || !value->is_number_integer()) {
        return std::nullopt;
    }
    // A value above the signed range would wrap to a negative number in the conversion below, so
    // 9223372036854775808 is refused while 9223372036854775807 passes.
    if (value->is_number_unsigned()
        && value->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max())) {
        return std::nullopt;
    }
    return value->get<std::int64_t>();
}

Json optionalReal(const std::optional<double> &value)
{
    return value ? Json(*value) : Json(nullptr);
}

} // namespace

// Calls itself for nested values. Inner texts get no quotes, so {"a": ["x", null]} becomes {a: [x,
// null]}, which is for display and cannot be parsed back as JSON.
QString PaperModel::textForm(const Json &value)
{
    switch (value.type()) {
    case Json::value_t::string: return QString::fromStdString(value.get_ref<const std::string &>());
    case Json::value_t::array: {
        QStringList parts;
        for (const Json &element : value) {
            parts << textForm(element);
        }
        return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    case Json::value_t::object: {
        QStringList parts;
        for (const auto &[key, element] : value.items()) {
            parts << QString::fromStdString(key) + QStringLiteral(": ") + textForm(element);
        }
        return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    default:
        // Integers in decimal, booleans and null as words, real numbers in the shortest
        // form that reads back to the same value, with ".0" kept on whole values.
        return QString::fromStdString(value.dump());
    }
}

std::optional<double> PaperModel::parseDouble(const Json *value)
{
    if (!value || value->is_null()) {
        return std::nullopt;
    }
    if (value->is_number()) {
        return value->get<double>();
    }
    bool ok = false;
    // Numbers delivered as text count too: " 0.75 " gives 0.75. The conversion uses the C locale,
    // so "0,75" gives none, as does a boolean, whose text is a word.
    const double parsed = textForm(*value).trimmed().toDouble(&ok);
    return ok ? std::optional<double>(parsed) : std::nullopt;
}

PaperModel PaperModel::fromJson(const Json &object)
{
    PaperModel p;
    // Anything but an object gives a paper with the default values, titled "Untitled" and without
    // an id.
    if (!object.is_object()) {
        return p;
    }
    p.id = wholeNumber(present(object, "id"));
    // Passing the member as its own fallback keeps the defaults in the struct alone. They replace
    // a missing or null value, but an empty text is present and stays empty.
    p.title = text(object, "title", p.title);
    p.authors = text(object, "authors", QString());
    p.year = text(object, "year", p.year);
    p.citations = text(object, "citations", p.citations);
    p.source = text(object, "source", QString());
    p.abstract = text(object, "abstract", QString());
    p.url = text(object, "url", QString());
    p.venue = optionalText(object, "venue");
    p.doi = optionalText(object, "doi");
    p.pdfPath = optionalText(object, "pdf_path");
    // Only a JSON true or the exact text "True" counts; "true" and 1 leave the PDF unavailable.
    if (const Json *pdf = present(object, "pdf_available")) {
        p.pdfAvailable = (pdf->is_boolean() && pdf->get<bool>())
            || (pdf->is_string() && pdf->get_ref<const std::string &>() == "True");
    }
    p.qualityScore = parseDouble(present(object, "quality_score"));
    p.relevanceScore = parseDouble(present(object, "relevance_score"));
    p.seedLinks = wholeNumber(present(object, "seed_links"));
    p.relation = optionalText(object, "relation");
    p.screening = Screening::fromJson(present(object, "screening"));
    if (const Json *fresh = present(object, "new")) {
        p.isNew = fresh->is_boolean() && fresh->get<bool>();
    }
    p.firstSeenAt = optionalText(object, "first_seen_at");
    return p;
}

// Values read as numbers are written as text: a year received as 2020 goes out as "2020", which
// fromJson() reads to the same record.
Json PaperModel::toJson() const
{
    Json o = Json::object();
    if (id) {
        o["id"] = static_cast<std::int64_t>(*id);
    }
    o["title"] = jsonText(title);
    o["authors"] = jsonText(authors);
    o["year"] = jsonText(year);
    o["citations"] = jsonText(citations);
    o["source"] = jsonText(source);
    o["abstract"] = jsonText(abstract);
    o["url"] = jsonText(url);
    o["venue"] = jsonText(venue);
    o["doi"] = jsonText(doi);
    o["pdf_path"] = jsonText(pdfPath);
    o["pdf_available"] = pdfAvailable;
    o["quality_score"] = optionalReal(qualityScore);
    o["relevance_score"] = optionalReal(relevanceScore);
    if (seedLinks) {
        o["seed_links"] = static_cast<std::int64_t>(*seedLinks);
    }
    if (relation) {
        o["relation"] = jsonText(*relation);
    }
    if (screening) {
        o["screening"] = screening->toJson();
    }
    // Written only when true, because a missing key already reads as false.
    if (isNew) {
        o["new"] = true;
    }
    if (firstSeenAt) {
        o["first_seen_at"] = jsonText(*firstSeenAt);
    }
    return o;
}

std::optional<Screening> Screening::fromJson(const Json *object)
{
    if (!object || !object->is_object()) {
        return std::nullopt;
    }
    const QString decision = text(*object, "decision", QString());
    // The comparison is exact and case-sensitive, so "Include" counts as undecided.
    if (decision != QLatin1String("include") && decision != QLatin1String("exclude")
        && decision != QLatin1String("maybe")) {
        return std::nullopt; // a decision this client cannot show counts as none
    }
    return Screening{decision, optionalText(*object, "reason"), text(*object, "decided_at", QString())};
}

Json Screening::toJson() const
{
    // An empty time is written as null, which fromJson() turns back into an empty text.
    return Json{{"decision", jsonText(decision)},
                {"reason", reason ? jsonText(*reason) : Json(nullptr)},
                {"decided_at", decidedAt.isEmpty() ? Json(nullptr) : jsonText(decidedAt)}};
}

qint64 PaperModel::citationCount() const
{
    if (citations == QLatin1String("N/A") || citations.isEmpty()) {
        return 0;
    }
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    qint64 count = 0;
    for (const QChar c : citations) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            continue;
        }
        const int digit = c.unicode() - '0';
        // Tests before multiplying, since signed overflow is undefined. With 922337203685477580
        // collected, a next digit 7 still fits and gives exactly the maximum, while an 8 returns
        // the maximum early.
        if (count > (max - digit) / 10) {
            return max;
        }
        count = count * 10 + digit;
    }
    return count;
}

std::optional<qint64> PaperModel::yearInt() const
{
    qsizetype i = 0;
    if (!year.isEmpty() && (year.front() == QLatin1Char('+') || year.front() == QLatin1Char('-'))) {
        i = 1;
    }
    // Reached by an empty year and by a lone sign.
    if (i == year.size()) {
        return std::nullopt;
    }
    // toLongLong() alone would accept surrounding spaces. This check refuses them, along with
    // texts such as "N/A" or "2020-2021".
    for (qsizetype j = i; j < year.size(); ++j) {
        if (year.at(j) < QLatin1Char('0') || year.at(j) > QLatin1Char('9')) {
            return std::nullopt;
        }
    }
    bool ok = false;
    // After the checks above only a value outside 64 bits can still fail here.
    const qint64 value = year.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}
