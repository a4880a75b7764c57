#pragma once

#include <QString>

// The forms in which the service writes papers for a reference manager.
enum class PaperFormat { BibTeX, Ris };

// The format's name in the service's requests.
inline QString formatName(PaperFormat format)
{
    return format == PaperFormat::BibTeX ? QStringLiteral("bibtex") : QStringLiteral("ris");
}

// The format's name as users know it.
inline QString formatLabel(PaperFormat format)
{
    return format == PaperFormat::BibTeX ? QStringLiteral("BibTeX") : QStringLiteral("RIS");
}
