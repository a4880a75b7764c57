#pragma once

#include "models/prisma_model.h"

#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoroQmlTask>

#include <optional>

class QQuickItem;

// The PRISMA view's counts, loaded from the service for one search, and the saving of its
// diagram: as SVG the service's own drawing of the same counts, as PNG the view as shown.
// Only the answer for the search asked for last, in the session it was asked in, is shown.
class PrismaLoader : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)
    Q_PROPERTY(bool isLoaded READ isLoaded NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    // The diagram's rows from the top, each {left, right}: the lines of the box on the
    // path of the records kept and of the box beside it (records leaving the path), the
    // first line of each its heading.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    // The lines of the box of records found through the search's snowballs, beside the
    // flow (their records are screened in the snowballs' own searches); empty without any.
    Q_PROPERTY(QStringList citationSearching READ citationSearching NOTIFY changed)
    Q_PROPERTY(bool isSaving READ isSaving NOTIFY savingChanged)
public:
    using QObject::QObject;

    bool isLoading() const { return m_isLoading; }
    bool isLoaded() const { return m_counts.has_value(); }
    QString error() const { return m_error; }
    QVariantList rows() const;
    QStringList citationSearching() const;
    // The same rows for `counts`, as the service's drawing words them.
    static QVariantList rowsOf(const PrismaModel &counts);
    bool isSaving() const { return m_isSaving; }

    Q_INVOKABLE QCoro::QmlTask load(qint64 searchId);
    // Each settles with the line the snack bar shows, or null when the session ended.
    Q_INVOKABLE QCoro::QmlTask saveSvg(qint64 searchId);
    // Saves `diagram` as drawn, at twice its size, as prisma_<id>.png in the documents folder.
    Q_INVOKABLE QCoro::QmlTask savePng(QQuickItem *diagram, qint64 searchId);

signals:
    void changed();
    void savingChanged();

private:
    void setSaving(bool saving);

    bool m_isLoading = false;
    bool m_isSaving = false;
    QString m_error;
    std::optional<PrismaModel> m_counts;
    quint64 m_requests = 0;
};
