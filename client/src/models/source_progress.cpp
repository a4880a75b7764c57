/*
 * Converts the progress list between the service's JSON, typed records and the maps QML reads,
 * keeping the order of the entries each way.
 */
#include "source_progress.h"

#include <QVariantMap>

QList<SourceProgress> SourceProgress::listFromJson(const Json &array)
{
    if (!array.is_array()) {
        throw RecordError("\"sources\" should be an array, not " + jsonKindName(array).toStdString());
    }
    QList<SourceProgress> sources;
    for (const Json &entry : array) {
        // A missing state counts as waiting and a missing count as 0, so {"name": "CORE"} becomes
        // CORE, "waiting", 0. One entry of the wrong kind throws and gives up the whole list.
        const StrictFields f(entry, "source progress");
        sources.append(
            {f.text("name", QString()), f.text("state", QStringLiteral("waiting")), f.integer("found", 0)});
    }
    return sources;
}

Json SourceProgress::listToJson(const QList<SourceProgress> &sources)
{
    Json array = Json::array();
    for (const SourceProgress &source : sources) {
        Json entry = Json::object();
        entry["name"] = jsonText(source.name);
        entry["state"] = jsonText(source.state);
        // qint64 is long long, while std::int64_t is plain long on 64-bit Linux; the cast settles
        // which type is stored.
        entry["found"] = static_cast<std::int64_t>(source.found);
        array.push_back(std::move(entry));
    }
    return array;
}

QVariantList SourceProgress::listToQml(const QList<SourceProgress> &sources)
{
    QVariantList list;
    for (const SourceProgress &source : sources) {
        list.append(QVariantMap{{QStringLiteral("name"), source.name},
                                {QStringLiteral("state"), source.state},
                                {QStringLiteral("found"), source.found}});
    }
    return list;
}
