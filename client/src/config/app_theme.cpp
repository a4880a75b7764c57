#include "app_theme.h"

namespace {
QColor argb(quint32 value)
{
    return QColor::fromRgba(value);
}

QColor withOpacity(quint32 value, double opacity)
{
    QColor c = argb(value);
    c.setAlphaF(opacity);
    return c;
}
} // namespace

QVariantMap AppTheme::lightTheme()
{
    return {
        {QStringLiteral("dark"), false},
        {QStringLiteral("primary"), argb(0xFF6C63FF)},
        {QStringLiteral("onPrimary"), argb(0xFFFFFFFF)},
        {QStringLiteral("secondary"), argb(0xFF03DAC6)},
        {QStringLiteral("onSecondary"), argb(0xFF000000)},
        {QStringLiteral("error"), argb(0xFFDC3545)},
        {QStringLiteral("onError"), argb(0xFFFFFFFF)},
        {QStringLiteral("surface"), argb(0xFFF8F9FA)},
        {QStringLiteral("onSurface"), argb(0xFF000000)},
        {QStringLiteral("background"), argb(0xFFFFFFFF)},
        {QStringLiteral("onBackground"), argb(0xFF000000)},
        {QStringLiteral("window"), argb(0xFFFFFFFF)},
        {QStringLiteral("appBar"), argb(0xFF6C63FF)},
        {QStringLiteral("appBarText"), argb(0xFFFFFFFF)},
        {QStringLiteral("card"), argb(0xFFFFFFFF)},
        {QStringLiteral("fieldFill"), argb(0xFFF8F9FA)},
        {QStringLiteral("fieldOutline"), argb(0xFFE0E0E0)},
        {QStringLiteral("fieldFocus"), argb(0xFF6C63FF)},
        {QStringLiteral("hint"), argb(0xFF757575)},
        {QStringLiteral("divider"), argb(0xFFEEEEEE)},
        {QStringLiteral("chip"), argb(0xFFF8F9FA)},
        {QStringLiteral("chipSelected"), withOpacity(0xFF6C63FF, 0.20)},
        {QStringLiteral("chipLabel"), argb(0xFF000000)},
        {QStringLiteral("text"), argb(0xDD000000)},
        {QStringLiteral("mutedText"), argb(0x8A000000)},
        {QStringLiteral("navigationBar"), argb(0xFFF8F9FA)},
    };
}

QVariantMap AppTheme::darkTheme()
{
    return {
        {QStringLiteral("dark"), true},
        {QStringLiteral("primary"), argb(0xFF6C63FF)},
        {QStringLiteral("onPrimary"), argb(0xFF000000)},
        {QStringLiteral("secondary"), argb(0xFF03DAC6)},
        {QStringLiteral("onSecondary"), argb(0xFF000000)},
        {QStringLiteral("error"), argb(0xFFDC3545)},
        {QStringLiteral("onError"), argb(0xFF000000)},
        {QStringLiteral("surface"), argb(0xFF16213E)},
        {QStringLiteral("onSurface"), argb(0xFFFFFFFF)},
        {QStringLiteral("background"), argb(0xFF121212)},
        {QStringLiteral("onBackground"), argb(0xFFFFFFFF)},
        {QStringLiteral("window"), argb(0xFF1A1A2E)},
        {QStringLiteral("appBar"), argb(0xFF16213E)},
        {QStringLiteral("appBarText"), argb(0xFFD1D1D1)},
        {QStringLiteral("card"), argb(0xFF0F3460)},
        {QStringLiteral("fieldFill"), argb(0xFF16213E)},
        {QStringLiteral("fieldOutline"), argb(0xFF2A2A4A)},
        {QStringLiteral("fieldFocus"), argb(0xFF6C63FF)},
        {QStringLiteral("hint"), argb(0xFF9E9E9E)},
        {QStringLiteral("divider"), argb(0xFF2A2A4A)},
        {QStringLiteral("chip"), argb(0xFF16213E)},
        {QStringLiteral("chipSelected"), withOpacity(0xFF6C63FF, 0.30)},
        {QStringLiteral("chipLabel"), argb(0xFFD1D1D1)},
        {QStringLiteral("text"), argb(0xFFFFFFFF)},
        {QStringLiteral("mutedText"), argb(0xB3FFFFFF)},
        {QStringLiteral("navigationBar"), argb(0xFF16213E)},
    };
}

QColor AppTheme::statusColor(const QString &status)
{
    const QString s = status.toLower();
    if (s == QLatin1String("pending")) {
        return argb(0xFFFFC107);
    }
    if (s == QLatin1String("processing")) {
        return argb(0xFF17A2B8);
    }
    if (s == QLatin1String("completed")) {
        return argb(0xFF28A745);
    }
    if (s == QLatin1String("failed")) {
        return argb(0xFFDC3545);
    }
    return argb(0xFF9E9E9E);
}

QString AppTheme::statusIcon(const QString &status)
{
    const QString s = status.toLower();
    if (s == QLatin1String("pending")) {
        return QStringLiteral("schedule");
    }
    if (s == QLatin1String("processing")) {
        return QStringLiteral("sync");
    }
    if (s == QLatin1String("completed")) {
        return QStringLiteral("check_circle");
    }
    if (s == QLatin1String("failed")) {
        return QStringLiteral("error");
    }
    return QStringLiteral("help_outline");
}
