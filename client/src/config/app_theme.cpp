#include "app_theme.h"

#include <QHash>

#include <cmath>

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

// The table role a status is drawn with: "warning", "info", "success", "error", "neutral".
QString statusRole(const QString &status)
{
    const QString s = status.toLower();
    if (s == QLatin1String("pending")) {
        return QStringLiteral("warning");
    }
    if (s == QLatin1String("processing")) {
        return QStringLiteral("info");
    }
    if (s == QLatin1String("completed")) {
        return QStringLiteral("success");
    }
    if (s == QLatin1String("failed")) {
        return QStringLiteral("error");
    }
    return QStringLiteral("neutral");
}

double relativeLuminance(const QColor &c)
{
    const auto channel = [](double v) {
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}
} // namespace

QVariantMap AppTheme::lightTheme()
{
    // The window is the brand's light surface so that white cards stand out from it;
    // cards also get a hairline outline, as the two are only a shade apart.
    static const QVariantMap table{
        {QStringLiteral("dark"), false},
        // The brand violet, one shade deeper where it is filled behind white labels: white
        // on 0xFF6C63FF is 4.3:1, short of the 4.5:1 that text needs.
        {QStringLiteral("primary"), argb(0xFF5A52E8)},
        {QStringLiteral("primaryText"), argb(0xFF4F46E5)},
        {QStringLiteral("onPrimary"), argb(0xFFFFFFFF)},
        {QStringLiteral("secondary"), argb(0xFF03DAC6)},
        {QStringLiteral("secondaryText"), argb(0xFF00695C)},
        {QStringLiteral("onSecondary"), argb(0xFF000000)},
        {QStringLiteral("error"), argb(0xFFDC3545)},
        {QStringLiteral("errorText"), argb(0xFFB02A37)},
        {QStringLiteral("onError"), argb(0xFFFFFFFF)},
        {QStringLiteral("warning"), argb(0xFFFFC107)},
        {QStringLiteral("warningText"), argb(0xFF8A6500)},
        {QStringLiteral("onWarning"), argb(0xFF000000)},
        {QStringLiteral("info"), argb(0xFF17A2B8)},
        {QStringLiteral("infoText"), argb(0xFF0C6675)},
        {QStringLiteral("success"), argb(0xFF28A745)},
        {QStringLiteral("successText"), argb(0xFF1B7430)},
        {QStringLiteral("neutral"), argb(0xFF9E9E9E)},
        {QStringLiteral("neutralText"), argb(0xFF616161)},
        {QStringLiteral("surface"), argb(0xFFF8F9FA)},
        {QStringLiteral("onSurface"), argb(0xFF000000)},
        {QStringLiteral("background"), argb(0xFFFFFFFF)},
        {QStringLiteral("onBackground"), argb(0xFF000000)},
        {QStringLiteral("window"), argb(0xFFF8F9FA)},
        {QStringLiteral("appBar"), argb(0xFF5A52E8)},
        {QStringLiteral("appBarText"), argb(0xFFFFFFFF)},
        {QStringLiteral("card"), argb(0xFFFFFFFF)},
        {QStringLiteral("cardOutline"), argb(0xFFE3E5E8)},
        {QStringLiteral("fieldFill"), argb(0xFFFFFFFF)},
        {QStringLiteral("fieldOutline"), argb(0xFFE0E0E0)},
        {QStringLiteral("fieldFocus"), argb(0xFF6C63FF)},
        {QStringLiteral("hint"), argb(0xFF757575)},
        {QStringLiteral("divider"), argb(0xFFE3E5E8)},
        {QStringLiteral("chip"), argb(0xFFE9ECEF)},
        {QStringLiteral("chipSelected"), withOpacity(0xFF6C63FF, 0.20)},
        {QStringLiteral("chipLabel"), argb(0xFF000000)},
        {QStringLiteral("text"), argb(0xDD000000)},
        {QStringLiteral("mutedText"), argb(0x99000000)},
        {QStringLiteral("navigationBar"), argb(0xFFFFFFFF)},
    };
    return table;
}

QVariantMap AppTheme::darkTheme()
{
    static const QVariantMap table{
        {QStringLiteral("dark"), true},
        {QStringLiteral("primary"), argb(0xFF6C63FF)},
        {QStringLiteral("primaryText"), argb(0xFFA39EFF)},
        {QStringLiteral("onPrimary"), argb(0xFF000000)},
        {QStringLiteral("secondary"), argb(0xFF03DAC6)},
        {QStringLiteral("secondaryText"), argb(0xFF03DAC6)},
        {QStringLiteral("onSecondary"), argb(0xFF000000)},
        {QStringLiteral("error"), argb(0xFFDC3545)},
        {QStringLiteral("errorText"), argb(0xFFF1808B)},
        {QStringLiteral("onError"), argb(0xFF000000)},
        {QStringLiteral("warning"), argb(0xFFFFC107)},
        {QStringLiteral("warningText"), argb(0xFFFFC107)},
        {QStringLiteral("onWarning"), argb(0xFF000000)},
        {QStringLiteral("info"), argb(0xFF17A2B8)},
        {QStringLiteral("infoText"), argb(0xFF4FD1E6)},
        {QStringLiteral("success"), argb(0xFF28A745)},
        {QStringLiteral("successText"), argb(0xFF5DD879)},
        {QStringLiteral("neutral"), argb(0xFF9E9E9E)},
        {QStringLiteral("neutralText"), argb(0xFFBDBDBD)},
        {QStringLiteral("surface"), argb(0xFF16213E)},
        {QStringLiteral("onSurface"), argb(0xFFFFFFFF)},
        {QStringLiteral("background"), argb(0xFF121212)},
        {QStringLiteral("onBackground"), argb(0xFFFFFFFF)},
        {QStringLiteral("window"), argb(0xFF1A1A2E)},
        {QStringLiteral("appBar"), argb(0xFF16213E)},
        {QStringLiteral("appBarText"), argb(0xFFD1D1D1)},
        {QStringLiteral("card"), argb(0xFF0F3460)},
        // Dark cards are already lighter than the window; no outline needed.
        {QStringLiteral("cardOutline"), argb(0x00000000)},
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
    return table;
}

QColor AppTheme::statusColor(const QString &status)
{
    // The fills are the same in both themes.
    return lightTheme().value(statusRole(status)).value<QColor>();
}

QColor AppTheme::statusTextColor(const QString &status, bool dark)
{
    const QVariantMap table = dark ? darkTheme() : lightTheme();
    return table.value(statusRole(status) + QLatin1String("Text")).value<QColor>();
}

QString AppTheme::statusIcon(const QString &status)
{
    // The icon goes with the status's colour role, so the two are decided in one place.
    static const QHash<QString, QString> icons{
        {QStringLiteral("warning"), QStringLiteral("schedule")},
        {QStringLiteral("info"), QStringLiteral("sync")},
        {QStringLiteral("success"), QStringLiteral("check_circle")},
        {QStringLiteral("error"), QStringLiteral("error")},
        {QStringLiteral("neutral"), QStringLiteral("help_outline")},
    };
    return icons.value(statusRole(status));
}

QColor AppTheme::readableOn(const QColor &fill)
{
    // Black's contrast is (L + 0.05) / 0.05, white's 1.05 / (L + 0.05); they are equal
    // where L is about 0.179.
    return relativeLuminance(fill) > 0.179 ? QColor(Qt::black) : QColor(Qt::white);
}
