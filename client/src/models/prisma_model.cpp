/*
 * Builds the PRISMA record from the service's JSON in one pass, checking kinds as it goes. The
 * first unsuitable value throws, so a caller gets a complete record or none. The two breakdowns,
 * by source and by exclusion reason, share countsIn(), and only the reasons are sorted afterwards.
 */
#include "prisma_model.h"

#include <algorithm>

namespace {

// For required objects: missing, null and any other kind all throw. The reference points into the
// argument and must not outlive it.
const Json &objectIn(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_object()) {
        throw RecordError(QStringLiteral("\"%1\" of the PRISMA counts should be an object")
                              .arg(QLatin1String(key))
                              .toStdString());
    }
    return *it;
}

QList<PrismaModel::Count> countsIn(const Json &object)
{
    QList<PrismaModel::Count> counts;
    for (const auto &[name, records] : object.items()) {
        // A real number such as 12.0 is refused too.
        if (!records.is_number_integer()) {
            throw RecordError("a PRISMA count should be an integer");
        }
        counts.append({QString::fromStdString(name), records.get<std::int64_t>()});
    }
    return counts;
}

} // namespace

PrismaModel PrismaModel::fromJson(const Json &object)
{
    const StrictFields f(object, "PRISMA counts");
    PrismaModel p;
    const Json &identified = objectIn(object, "identified");
    p.identifiedPerSource = countsIn(objectIn(identified, "per_source"));
    p.identified = StrictFields(identified, "identified").integer("total", 0);
    p.duplicatesRemoved = f.integer("duplicates_removed", 0);
    p.removedOther = f.integer("removed_other", 0);
    p.screened = f.integer("screened", 0);
    p.included = f.integer("included", 0);
    p.excluded = f.integer("excluded", 0);
    p.maybe = f.integer("maybe", 0);
    p.undecided = f.integer("undecided", 0);
    p.exclusionReasons = countsIn(objectIn(object, "exclusion_reasons"));
    // Stable, so equal counts keep the order in which they were read: a 2, b 5, c 2 becomes b, a,
    // c.
    std::stable_sort(p.exclusionReasons.begin(), p.exclusionReasons.end(),
                     [](const Count &a, const Count &b) { return a.records > b.records; });
    // Missing and null both mean no citation searching, which stays distinct from one whose counts
    // are zero.
    const auto searching = object.find("citation_searching");
    if (searching != object.end() && !searching->is_null()) {
        const StrictFields c(*searching, "citation searching");
        p.citationSearching
            = CitationSearching{c.integer("snowballs", 0), c.integer("identified", 0), c.integer("kept", 0)};
    }
    return p;
}
