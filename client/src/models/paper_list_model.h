#pragma once

#include "paper_model.h"

#include <QAbstractListModel>
#include <QList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// The papers loaded so far for the open search, in the order received (the service's
// relevance order). Roles (named as in QML):
//   position (1-based place in the received order), title, authors, year, citations,
//   citationCount, yearInt (int or null), source, abstract, url, venue, doi, pdfPath
//   (text or null), pdfAvailable, hasPdf, qualityScore, relevanceScore (number or null),
//   paperId (the paper's number within its search, or null), seedLinks and relation (a
//   snowball's papers: how many seeds it is linked to and how, or null), decision
//   ("include", "exclude", "maybe", or "" when undecided), decisionReason (text or null)
//   and isNew (added by a re-run, not yet seen).
class PaperListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by SearchProvider")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role {
        PositionRole = Qt::UserRole + 1,
        TitleRole,
        AuthorsRole,
        YearRole,
        CitationsRole,
        CitationCountRole,
        YearIntRole,
        SourceRole,
        AbstractRole,
        UrlRole,
        VenueRole,
        DoiRole,
        PdfPathRole,
        PdfAvailableRole,
        HasPdfRole,
        QualityScoreRole,
        RelevanceScoreRole,
        PaperIdRole,
        SeedLinksRole,
        RelationRole,
        DecisionRole,
        DecisionReasonRole,
        IsNewRole,
    };
    Q_ENUM(Role)

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override { return roles(); }
    static const QHash<int, QByteArray> &roles();
    // Every role of the paper at `row`, by role name; empty outside the list.
    QVariantMap rowValues(int row) const;

    int count() const { return int(m_items.size()); }
    const QList<PaperModel> &items() const { return m_items; }

    // The search whose papers these are, or -1.
    qint64 searchId() const { return m_searchId; }
    void setSearchId(qint64 searchId) { m_searchId = searchId; }

    void setItems(QList<PaperModel> items);
    void append(const QList<PaperModel> &items);
    // Sets the decision on the paper numbered `paperId`; false when no row holds it.
    bool setScreening(qint64 paperId, const std::optional<Screening> &screening);
    // The row of the paper numbered `paperId`, or -1.
    int rowOfId(qint64 paperId) const;

    // What the results' orders compare, by row: read once when the papers arrive, so
    // that a change of order or a new page compares numbers rather than texts.
    qint64 citationKey(int row) const { return m_citationKeys.at(row); }
    // The year, or 0 when it is unreadable.
    qint64 yearKey(int row) const { return m_yearKeys.at(row); }
    // The title's place among all titles by UTF-16 code units; equal titles share one.
    qint64 titleKey(int row) const { return m_titleRanks.at(row); }

signals:
    void countChanged();

private:
    void readSortKeys(qsizetype first);

    qint64 m_searchId = -1;
    QList<PaperModel> m_items;
    QList<qint64> m_citationKeys;
    QList<qint64> m_yearKeys;
    QList<qint64> m_titleRanks;
    // Rows by title, equal titles in the order received; a new page is merged into it.
    QList<int> m_titleOrder;
};
