#pragma once

#include "models/paper_list_model.h"
#include "services/api_result.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <QCoroQmlTask>
#include <QCoroTask>

#include <optional>

// One search's screening: every paper of the search in the service's order, the paper on
// screen, and the decisions made on them. A decision is shown at once and the next
// undecided paper follows before the service has answered; the saves go out one after
// another in the order made, so an undo never lands before the decision it undoes. A save
// that fails is kept and shown until retry() sends it again or the user discards it.
class ScreeningSession : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // Another list of the same search's papers (the results screen's), kept in step.
    Q_PROPERTY(PaperListModel *alsoShownIn READ alsoShownIn WRITE setAlsoShownIn NOTIFY alsoShownInChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY loadingChanged)
    Q_PROPERTY(QString error READ error NOTIFY loadingChanged)
    Q_PROPERTY(int count READ count NOTIFY decisionsChanged)
    Q_PROPERTY(int screenedCount READ screenedCount NOTIFY decisionsChanged)
    Q_PROPERTY(int current READ current NOTIFY currentChanged)
    // Every role of the paper on screen, by the names PaperListModel gives them; empty
    // when there is none.
    Q_PROPERTY(QVariantMap paper READ paper NOTIFY currentChanged)
    Q_PROPERTY(bool currentUnsaved READ currentUnsaved NOTIFY unsavedChanged)
    Q_PROPERTY(bool canUndo READ canUndo NOTIFY decisionsChanged)
    // Reasons given for exclusions, the latest first, each once.
    Q_PROPERTY(QStringList recentReasons READ recentReasons NOTIFY decisionsChanged)
    // Decisions not yet confirmed by the service: waiting, on their way, or failed.
    Q_PROPERTY(int unsavedCount READ unsavedCount NOTIFY savesChanged)
    Q_PROPERTY(int failedCount READ failedCount NOTIFY savesChanged)
    Q_PROPERTY(QString saveError READ saveError NOTIFY savesChanged)
public:
    static constexpr qsizetype recentReasonsKept = 5;

    explicit ScreeningSession(QObject *parent = nullptr);

    PaperListModel *alsoShownIn() const { return m_alsoShownIn; }
    void setAlsoShownIn(PaperListModel *papers);
    bool isLoading() const { return m_isLoading; }
    QString error() const { return m_error; }
    int count() const { return m_papers.count(); }
    int screenedCount() const { return m_screened; }
    int current() const { return m_current; }
    QVariantMap paper() const;
    bool currentUnsaved() const;
    bool canUndo() const { return !m_history.isEmpty(); }
    QStringList recentReasons() const { return m_recentReasons; }
    int unsavedCount() const;
    int failedCount() const { return int(m_failed.size()); }
    QString saveError() const { return m_saveError; }
    const PaperListModel &papers() const { return m_papers; }

    // Loads every paper of the search, page after page; the first undecided paper is shown
    // as soon as its page is in.
    Q_INVOKABLE QCoro::QmlTask load(qint64 searchId);
    // Decides the paper on screen ("include", "exclude" or "maybe"; an empty reason is none)
    // and moves on to the next undecided paper.
    Q_INVOKABLE void decide(const QString &decision, const QString &reason = {});
    // Takes the latest decision back and shows its paper again.
    Q_INVOKABLE void undo();
    Q_INVOKABLE void next();
    Q_INVOKABLE void previous();
    // Sends every failed save again.
    Q_INVOKABLE void retry();
    // Forgets the failed saves and those still waiting, and shows their papers as the
    // service holds them.
    Q_INVOKABLE void discardUnsaved();

signals:
    void alsoShownInChanged();
    void loadingChanged();
    void decisionsChanged();
    void currentChanged();
    void savesChanged();
    // The paper on screen or the saves changed.
    void unsavedChanged();

private:
    struct Save
    {
        qint64 searchId = 0;
        qint64 paperId = 0;
        std::optional<Screening> screening;
    };
    struct Undo
    {
        qint64 paperId = 0;
        std::optional<Screening> before;
    };

    QCoro::Task<> loadPages(qint64 searchId, quint64 request);
    QCoro::Task<> sendSaves();
    void saveAnswered(const Save &sent, const ApiResult<PaperModel> &result);
    void apply(qint64 paperId, const std::optional<Screening> &screening);
    void enqueue(Save save);
    void setCurrent(int row);
    // The first undecided paper after `row`, going round; -1 when every paper is decided.
    int nextUndecided(int row) const;
    // The loaded papers' reasons, the latest decision's first.
    void readRecentReasons();
    void countScreened();

    PaperListModel m_papers;
    QPointer<PaperListModel> m_alsoShownIn;
    qint64 m_searchId = -1;
    quint64 m_loads = 0;
    bool m_isLoading = false;
    QString m_error;
    int m_current = -1;
    int m_screened = 0;
    QList<Undo> m_history;
    QStringList m_recentReasons;

    // What the service holds for each paper, as far as its answers tell.
    QHash<qint64, std::optional<Screening>> m_confirmed;
    QList<Save> m_queue;
    std::optional<Save> m_inFlight;
    QHash<qint64, Save> m_failed;
    QString m_saveError;
};
