/*
 * Reads a status answer into a partial update and lays it over a search record. Parsing keeps what
 * the answer left out distinct from what it stated. Polling then asks whether the answer changes
 * the record at hand, and only if so takes the updated copy.
 */
#include "search_status.h"

SearchStatus SearchStatus::fromJson(const Json &object)
{
    const StrictFields f(object, "status");
    SearchStatus read;
    const std::optional<QString> status = f.optionalText("status");
    if (!status) {
        throw RecordError("\"status\" of the status record is missing");
    }
    read.status = *status;
    read.totalResults = f.integer("total_results", 0);
    read.completedAt = f.optionalText("completed_at");
    read.errorMessage = f.optionalText("error_message");
    const auto errors = object.find("source_errors");
    if (errors != object.end() && !errors->is_null()) {
        read.sourceErrors = f.textPairs("source_errors");
    }
    // Null and a missing key both leave the record's list alone, while an empty array counts as
    // present and empties it.
    if (const auto sources = object.find("sources"); sources != object.end() && !sources->is_null()) {
        read.sources = SourceProgress::listFromJson(*sources);
    }
    read.newResults = f.optionalInteger("new_results");
    if (const auto updating = object.find("updating"); updating != object.end() && !updating->is_null()) {
        read.updating = f.boolean("updating", false);
        // The alert is read only beside a non-null `updating`. There a missing alert means it is
        // off and clears the record's; without `updating` nothing is known, and the record keeps
        // its own.
        const auto alert = object.find("alert");
        read.alert = SearchAlert::fromJson(alert == object.end() ? nullptr : &*alert);
    }
    return read;
}

bool SearchStatus::changes(const SearchModel &record) const
{
    return status != record.status || totalResults != record.totalResults
        || (sources && *sources != record.sources) || (newResults && *newResults != record.newResults)
        || (updating && (*updating != record.updating || alert != record.alert));
}

SearchModel SearchStatus::appliedTo(SearchModel record) const
{
    record.status = status;
    record.totalResults = totalResults;
    if (completedAt) {
        record.completedAt = completedAt;
    }
    if (errorMessage) {
        record.errorMessage = errorMessage;
    }
    if (sourceErrors) {
        record.sourceErrors = *sourceErrors;
    }
    if (sources) {
        record.sources = *sources;
    }
    if (newResults) {
        record.newResults = *newResults;
    }
    if (updating) {
        record.updating = *updating;
        record.alert = alert;
    }
    return record;
}
