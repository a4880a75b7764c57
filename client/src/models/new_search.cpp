/*
 * Turns search parameters into JSON request bodies, adding keys in the order written, which Json
 * keeps, and leaving out unset optional values rather than sending null.
 */
#include "new_search.h"

Json NewSearch::toJson() const
{
    Json body = Json::object();
    const auto putText = [&body](const char *key, const std::optional<QString> &text) {
        // Tests only whether a value is set, so a text that is set but empty is still sent.
        if (text) {
            body[key] = jsonText(*text);
        }
    };
    body["query"] = jsonText(query);
    putText("context", context);
    putText("researcher_names", researcherNames);
    body["year_start"] = static_cast<std::int64_t>(yearStart);
    body["year_end"] = static_cast<std::int64_t>(yearEnd);
    body["num_results"] = static_cast<std::int64_t>(numResults);
    putText("author_filter", authorFilter);
    if (minCitations) {
        body["min_citations"] = static_cast<std::int64_t>(*minCitations);
    }
    putText("exclude_keywords", excludeKeywords);
    return body;
}

Json NewSnowball::toJson() const
{
    Json body = Json::object();
    body["direction"] = jsonText(direction);
    // An empty list leaves the key out rather than sending an empty array.
    if (!paperIds.isEmpty()) {
        Json ids = Json::array();
        for (const qint64 id : paperIds) {
            ids.push_back(static_cast<std::int64_t>(id));
        }
        body["paper_ids"] = std::move(ids);
    }
    return body;
}
