/*
 * Turns the statistics answer into display texts, one per key and in the order of the keys, so a
 * position in `values` means the same counter whether or not an answer came.
 */
#include "user_stats.h"

#include "paper_model.h"

const std::array<const char *, 4> UserStats::keys{"total_searches", "completed_searches",
                                                  "total_papers_found", "free_searches_remaining"};

UserStats UserStats::none()
{
    return UserStats{QStringList(qsizetype(keys.size()), QStringLiteral("0"))};
}

UserStats UserStats::fromJson(const Json &object)
{
    const StrictFields checked(object, "stats"); // only an object is a stats record
    UserStats stats;
    for (const char *key : keys) {
        const auto it = object.find(key);
        // Something is appended even for an absent key; skipping it would shift the later
        // counters.
        stats.values << (it == object.end() || it->is_null() ? QStringLiteral("0")
                                                             : PaperModel::textForm(*it));
    }
    return stats;
}
