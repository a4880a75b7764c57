/*
 * Reads the service's overview of a search into an OverviewModel and stops with a RecordError at
 * the first value of the wrong kind. Containers must be present, while scalar fields may be absent
 * or null. Objects that map names to counts and arrays of named counts both end up as lists of
 * Count, in the order received; only the years are then sorted.
 */
#include "overview_model.h"

#include <algorithm>

namespace {

// The kind test comes in as a pointer to a Json member function, so one helper serves objects and
// arrays. An absent key and a wrong kind raise the same error. The result refers into `object`,
// which must outlive it.
const Json &memberOf(const Json &object, const char *key, bool (Json::*kind)() const noexcept,
                     const char *what)
{
    const auto it = object.find(key);
    if (it == object.end() || !((*it).*kind)()) {
        throw RecordError(QStringLiteral("\"%1\" of the overview should be %2")
                              .arg(QLatin1String(key), QLatin1String(what))
                              .toStdString());
    }
    return *it;
}

qint64 countOf(const Json &value, const QString &name)
{
    // A real number is refused even when it is whole: 12 passes, 12.0 throws.
    if (!value.is_number_integer()) {
        throw RecordError(QStringLiteral("the count of %1 should be an integer").arg(name).toStdString());
    }
    return value.get<std::int64_t>();
}

// {"name": papers, …} in the answer's order.
QList<OverviewModel::Count> countsIn(const Json &object)
{
    QList<OverviewModel::Count> counts;
    for (const auto &[name, papers] : object.items()) {
        const QString label = QString::fromStdString(name);
        counts.append({label, countOf(papers, label)});
    }
    return counts;
}

// [{"name", "papers"}, …]
QList<OverviewModel::Count> namedCountsIn(const Json &array)
{
    QList<OverviewModel::Count> counts;
    for (const Json &entry : array) {
        const StrictFields f(entry, "named count");
        counts.append({f.text("name", QString()), f.integer("papers", 0)});
    }
    return counts;
}

// Absent and null both give nothing, which stays distinct from a real 0. Integers are accepted too
// and widened to double.
std::optional<double> number(const Json &citations, const char *key)
{
    const auto it = citations.find(key);
    if (it == citations.end() || it->is_null()) {
        return std::nullopt;
    }
    if (!it->is_number()) {
        throw RecordError(QStringLiteral("\"%1\" of the citations should be a number")
                              .arg(QLatin1String(key))
                              .toStdString());
    }
    return it->get<double>();
}

} // namespace

OverviewModel OverviewModel::fromJson(const Json &object)
{
    const StrictFields f(object, "overview");
    OverviewModel o;
    o.papers = f.integer("papers", 0);
    o.openAccess = f.integer("open_access", 0);
    o.years = countsIn(memberOf(object, "years", &Json::is_object, "an object"));
    // Years in order, the papers without one last, whatever order the object came in.
    std::stable_sort(o.years.begin(), o.years.end(), [](const Count &a, const Count &b) {
        // For example, "unknown", "2021", "2019" becomes "2019", "2021", "unknown". Two labels
        // that are not numbers compare as equal, so the stable sort leaves them in the order they
        // came.
        bool aYear = false, bYear = false;
        const int ya = a.label.toInt(&aYear), yb = b.label.toInt(&bYear);
        return aYear && bYear ? ya < yb : aYear && !bYear;
    });
    const Json &sources = memberOf(object, "sources", &Json::is_object, "an object");
    o.perSource = countsIn(memberOf(sources, "per_source", &Json::is_object, "an object"));
    for (const Json &entry : memberOf(sources, "combinations", &Json::is_array, "an array")) {
        const StrictFields c(entry, "combination");
        Combination combination;
        for (const Json &name : memberOf(entry, "sources", &Json::is_array, "an array")) {
            // Checked by hand because StrictFields reads fields by key, and these are bare array
            // elements.
            if (!name.is_string()) {
                throw RecordError("a source of a combination should be text");
            }
            combination.sources << QString::fromStdString(name.get<std::string>());
        }
        combination.papers = c.integer("papers", 0);
        o.combinations.append(combination);
    }
    o.venues = namedCountsIn(memberOf(object, "venues", &Json::is_array, "an array"));
    o.authors = namedCountsIn(memberOf(object, "authors", &Json::is_array, "an array"));
    const Json &citations = memberOf(object, "citations", &Json::is_object, "an object");
    o.citationMin = number(citations, "min");
    o.citationQ1 = number(citations, "q1");
    o.citationMedian = number(citations, "median");
    o.citationQ3 = number(citations, "q3");
    o.citationMax = number(citations, "max");
    o.citationsMissing = StrictFields(citations, "citations").integer("missing", 0);
    return o;
}
