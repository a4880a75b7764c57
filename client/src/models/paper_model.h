#pragma once

#include "json.h"

#include <QString>

#include <optional>

// A researcher's decision on a paper while screening a search.
struct Screening
{
    // "include", "exclude" or "maybe".
    QString decision;
    std::optional<QString> reason;
    // As the service wrote it (ISO 8601); empty for a decision not saved yet.
    QString decidedAt;

    static std::optional<Screening> fromJson(const Json *object);
    Json toJson() const;

    bool operator==(const Screening &) const = default;
};

// One paper a search found. Read leniently, because the service's sources differ in
// what they deliver: almost every value becomes text whatever its JSON kind, and a
// read never fails.
struct PaperModel
{
    // The paper's number within its search, stable once stored; absent from services
    // that do not number papers, and then the paper cannot be named to them.
    std::optional<qint64> id;
    QString title = QStringLiteral("Untitled");
    QString authors;
    QString year = QStringLiteral("N/A");
    QString citations = QStringLiteral("N/A");
    QString source;
    QString abstract;
    QString url;
    std::optional<QString> venue;
    std::optional<QString> doi;
    std::optional<QString> pdfPath;
    bool pdfAvailable = false;
    std::optional<double> qualityScore;
    std::optional<double> relevanceScore;
    // For a paper a snowball found: how many of the seeds it cites or is cited by, and
    // which: "reference" (seeds cite it), "citation" (it cites seeds) or "both".
    std::optional<qint64> seedLinks;
    std::optional<QString> relation;
    // The decision while screening, or none when undecided.
    std::optional<Screening> screening;
    // Added by a re-run of the search and not seen by the user yet, and when it was added.
    bool isNew = false;
    std::optional<QString> firstSeenAt;

    static PaperModel fromJson(const Json &object);
    Json toJson() const;

    // The text form of any JSON value: texts unchanged, numbers in their shortest exact
    // decimal form (12.0 keeps its point), arrays and objects bracketed.
    static QString textForm(const Json &value);
    static std::optional<double> parseDouble(const Json *value);

    // The citations as a number for sorting: every non-digit dropped ("1,234" is 1234);
    // 0 without digits; a count beyond 64 bits saturates at the largest one.
    qint64 citationCount() const;
    // The year when it is an optional sign and decimal digits within 64 bits.
    std::optional<qint64> yearInt() const;
    bool hasPdf() const { return pdfAvailable || (pdfPath && !pdfPath->isEmpty()); }

    bool operator==(const PaperModel &) const = default;
};
// Texts and optional values only, none pointing into the paper itself: a growing list
// of thousands of papers moves its memory at once rather than paper by paper.
Q_DECLARE_TYPEINFO(PaperModel, Q_RELOCATABLE_TYPE);
