#pragma once

#include "models/source_model.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoroQmlTask>

// The results screen's source chips: "All Sources" and the six named sources first, then
// one chip for each further source the service says it searches, labelled with the
// service's own name. A source is further when none of the named chips picks out its
// papers already ("Semantic" covers "Semantic Scholar"); a further chip picks out the
// papers that name its source exactly. Until the service answers, and if it fails, the
// named chips are all there is.
//
// Roles: label, value (what the source filter becomes), exact (the value is a whole name).
class SourceChipsModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role { LabelRole = Qt::UserRole + 1, ValueRole, ExactRole };

    struct Chip
    {
        QString label;
        QString value;
        bool exact = false;
    };

    explicit SourceChipsModel(QObject *parent = nullptr);

    int count() const { return int(m_chips.size()); }
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Asks the service for its sources and adds the further ones.
    Q_INVOKABLE QCoro::QmlTask load();
    // Whether `value` is that of a further chip, matched by the whole name.
    Q_INVOKABLE bool isExact(const QString &value) const;

    // The chips shown before the service answers.
    static QList<Chip> namedChips();
    // The chips for the sources of `sources` that no chip of `chips` picks out yet.
    static QList<Chip> furtherChips(const QList<Chip> &chips, const QList<SourceModel> &sources);

signals:
    void countChanged();

private:
    QList<Chip> m_chips;
};
