#pragma once

#include "models/overview_model.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoroQmlTask>

#include <optional>

// The overview screen's numbers, loaded from the service for one search: every chart's
// entries as [{label, papers}] (combinations also name their sources), the citation
// quartiles as [{label, value}], and the papers with a PDF. Only the answer for the search
// asked for last, in the session it was asked in, is shown.
class OverviewLoader : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)
    Q_PROPERTY(bool isLoaded READ isLoaded NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(int papers READ papers NOTIFY changed)
    Q_PROPERTY(int openAccess READ openAccess NOTIFY changed)
    Q_PROPERTY(QVariantList years READ years NOTIFY changed)
    Q_PROPERTY(QVariantList sources READ sources NOTIFY changed)
    Q_PROPERTY(QVariantList combinations READ combinations NOTIFY changed)
    Q_PROPERTY(QVariantList venues READ venues NOTIFY changed)
    Q_PROPERTY(QVariantList authors READ authors NOTIFY changed)
    Q_PROPERTY(QVariantList citations READ citations NOTIFY changed)
    Q_PROPERTY(int citationsMissing READ citationsMissing NOTIFY changed)
public:
    using QObject::QObject;

    bool isLoading() const { return m_isLoading; }
    bool isLoaded() const { return m_overview.has_value(); }
    QString error() const { return m_error; }
    int papers() const { return m_overview ? int(m_overview->papers) : 0; }
    int openAccess() const { return m_overview ? int(m_overview->openAccess) : 0; }
    QVariantList years() const;
    QVariantList sources() const;
    QVariantList combinations() const;
    QVariantList venues() const;
    QVariantList authors() const;
    QVariantList citations() const;
    int citationsMissing() const { return m_overview ? int(m_overview->citationsMissing) : 0; }

    Q_INVOKABLE QCoro::QmlTask load(qint64 searchId);

signals:
    void changed();

private:
    void show(OverviewModel overview);

    bool m_isLoading = false;
    QString m_error;
    std::optional<OverviewModel> m_overview;
    quint64 m_requests = 0;
};
