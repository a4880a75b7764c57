/*
 * Reads and writes a search with its alert, and derives the texts and counts shown for it. Reading
 * takes each field through StrictFields with a fallback, while sources and the alert have readers
 * of their own. Writing omits groups that hold nothing, relying on those same fallbacks to restore
 * them. A change to a key or a fallback therefore has to be made in both directions.
 */
#include "search_model.h"

#include <algorithm>

SearchModel SearchModel::fromJson(const Json &object)
{
    const StrictFields f(object, "search");
    SearchModel s;
    s.id = f.integer("id", 0);
    s.searchQuery = f.text("search_query", QString());
    s.searchContext = f.optionalText("search_context");
    s.researcherNames = f.optionalText("researcher_names");
    s.yearStart = f.optionalInteger("year_start");
    s.yearEnd = f.optionalInteger("year_end");
    s.numResults = f.integer("num_results", 100);
    s.status = f.text("status", QStringLiteral("pending"));
    s.totalResults = f.integer("total_results", 0);
    s.totalFound = f.integer("total_found", 0);
    s.duplicatesRemoved = f.integer("duplicates_removed", 0);
    s.authorFilter = f.optionalText("author_filter");
    s.minCitations = f.optionalInteger("min_citations");
    s.excludeKeywords = f.optionalText("exclude_keywords");
    s.createdAt = f.optionalText("created_at");
    s.completedAt = f.optionalText("completed_at");
    s.errorMessage = f.optionalText("error_message");
    s.sourceErrors = f.textPairs("source_errors");
    // The fallback is the record's own initial kind, which matters because toJson() leaves the key
    // out for searches that are not snowballs.
    s.kind = f.text("kind", s.kind);
    s.parentId = f.optionalInteger("parent_id");
    s.direction = f.optionalText("direction");
    s.seedCount = f.optionalInteger("seed_count");
    // A missing or null list leaves the sources empty; any other value goes to the list reader,
    // whatever its kind.
    if (const auto it = object.find("sources"); it != object.end() && !it->is_null()) {
        s.sources = SourceProgress::listFromJson(*it);
    }
    const auto alert = object.find("alert");
    // A missing key is passed as a null pointer, which the alert reader treats like a JSON null:
    // no alert.
    s.alert = SearchAlert::fromJson(alert == object.end() ? nullptr : &*alert);
    s.newResults = f.integer("new_results", 0);
    s.updating = f.boolean("updating", false);
    return s;
}

std::optional<SearchAlert> SearchAlert::fromJson(const Json *object)
{
    if (!object || object->is_null()) {
        return std::nullopt;
    }
    const StrictFields f(*object, "alert");
    // Values are matched by position, and the two times have the same type, so swapping them would
    // still compile.
    return SearchAlert{f.integer("every_days", 0), f.optionalText("last_run_at"),
                       f.optionalText("next_run_at")};
}

Json SearchAlert::toJson() const
{
    return Json{{"every_days", static_cast<std::int64_t>(everyDays)},
                {"last_run_at", jsonText(lastRunAt)},
                {"next_run_at", jsonText(nextRunAt)}};
}

Json SearchModel::toJson() const
{
    Json o = Json::object();
    o["id"] = static_cast<std::int64_t>(id);
    o["search_query"] = jsonText(searchQuery);
    o["search_context"] = jsonText(searchContext);
    o["researcher_names"] = jsonText(researcherNames);
    o["year_start"] = jsonInteger(yearStart);
    o["year_end"] = jsonInteger(yearEnd);
    o["num_results"] = static_cast<std::int64_t>(numResults);
    o["status"] = jsonText(status);
    o["total_results"] = static_cast<std::int64_t>(totalResults);
    o["total_found"] = static_cast<std::int64_t>(totalFound);
    o["duplicates_removed"] = static_cast<std::int64_t>(duplicatesRemoved);
    o["author_filter"] = jsonText(authorFilter);
    o["min_citations"] = jsonInteger(minCitations);
    o["exclude_keywords"] = jsonText(excludeKeywords);
    o["created_at"] = jsonText(createdAt);
    o["completed_at"] = jsonText(completedAt);
    o["error_message"] = jsonText(errorMessage);
    // Left out when empty, so the key appears only for a search with failed sources.
    if (!sourceErrors.isEmpty()) {
        Json errors = Json::object();
        for (const auto &[source, reason] : sourceErrors) {
            // An object holds one entry per key, so if a source occurred twice its last reason
            // would be written.
            errors[source.toStdString()] = jsonText(reason);
        }
        o["source_errors"] = std::move(errors);
    }
    if (!sources.isEmpty()) {
        o["sources"] = SourceProgress::listToJson(sources);
    }
    // These four keys belong together and are written as a group, even if some of the optional
    // ones are unset.
    if (isSnowball()) {
        o["kind"] = jsonText(kind);
        o["parent_id"] = jsonInteger(parentId);
        o["direction"] = jsonText(direction);
        o["seed_count"] = jsonInteger(seedCount);
    }
    if (alert) {
        o["alert"] = alert->toJson();
    }
    // The pair is written whole as soon as either value matters: 3 new results with no update
    // running gives both keys. At 0 and false both are omitted, which are the fallbacks used in
    // fromJson().
    if (newResults != 0 || updating) {
        o["new_results"] = static_cast<std::int64_t>(newResults);
        o["updating"] = updating;
    }
    return o;
}

// An open end shows as a question mark: from 2015 with no end gives "2015 - ?", and no limits at
// all give "? - ?".
QString SearchModel::yearRange() const
{
    const auto year
        = [](const std::optional<qint64> &y) { return y ? QString::number(*y) : QStringLiteral("?"); };
    return year(yearStart) + QStringLiteral(" - ") + year(yearEnd);
}

// Names come in the order of the stored errors, the same order sourceErrorsText() uses.
QStringList SearchModel::failedSources() const
{
    QStringList names;
    for (const auto &error : sourceErrors) {
        names.append(error.first);
    }
    return names;
}

// Two failures read like "A: timeout; B: refused"; without failures the text is empty.
QString SearchModel::sourceErrorsText() const
{
    QStringList parts;
    for (const auto &[source, reason] : sourceErrors) {
        parts.append(source + QStringLiteral(": ") + reason);
    }
    return parts.join(QStringLiteral("; "));
}

// Counted anew at each call, so it follows the sources without a counter to maintain; no sources
// give 0.
int SearchModel::sourcesEnded() const
{
    return int(std::count_if(sources.cbegin(), sources.cend(),
                             [](const SourceProgress &s) { return s.hasEnded(); }));
}
