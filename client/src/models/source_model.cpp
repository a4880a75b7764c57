/*
 * Reads a source from JSON, taking it as enabled and searched unless the fields say otherwise.
 */
#include "source_model.h"

SourceModel SourceModel::fromJson(const Json &object)
{
    const StrictFields f(object, "source");
    SourceModel s;
    s.id = f.text("id", QString());
    s.name = f.text("name", QString());
    s.role = f.text("role", QStringLiteral("search"));
    s.enabled = f.boolean("enabled", true);
    return s;
}
