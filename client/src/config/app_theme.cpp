#include "app_theme.h"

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

// The brand violet. It stays the focus ring and the selected chip in both themes, and
// the splash screen, which looks the same in both, is drawn in it.
constexpr quint32 kBrand = 0xFF6C63FF;

// How a status is drawn: the table roles of its fill and of text on it, and its icon.
struct StatusLook
{
    QColor ThemeColors::*fill;
    QColor ThemeColors::*text;
    const char *icon;
};

StatusLook statusLook(const QString &status)
{
    // The icon goes with the status's colour role, so the two are decided in one place.
    const QString s = status.toLower();
    if (s == QLatin1String("pending")) {
        return {&ThemeColors::warning, &ThemeColors::warningText, "schedule"};
    }
    if (s == QLatin1String("processing")) {
        return {&ThemeColors::info, &ThemeColors::infoText, "sync"};
    }
    if (s == QLatin1String("completed")) {
        return {&ThemeColors::success, &ThemeColors::successText, "check_circle"};
    }
    if (s == QLatin1String("failed")) {
        return {&ThemeColors::error, &ThemeColors::errorText, "error"};
    }
    return {&ThemeColors::neutral, &ThemeColors::neutralText, "help_outline"};
}

double relativeLuminance(const QColor &c)
{
    const auto channel
        = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}
} // namespace

const ThemeColors &AppTheme::lightTheme()
{
    // The window is the brand's light surface so that white cards stand out from it;
    // cards also get a hairline outline, as the two are only a shade apart.
    static const ThemeColors table{
        .dark = false,
        // The brand violet, one shade deeper where it is filled behind white labels: white
        // on 0xFF6C63FF is 4.3:1, short of the 4.5:1 that text needs.
        .primary = argb(0xFF5A52E8),
        .primaryText = argb(0xFF4F46E5),
        .onPrimary = argb(0xFFFFFFFF),
        .secondary = argb(0xFF03DAC6),
        .secondaryText = argb(0xFF00695C),
        .onSecondary = argb(0xFF000000),
        .error = argb(0xFFDC3545),
        .errorText = argb(0xFFB02A37),
        .onError = argb(0xFFFFFFFF),
        .warning = argb(0xFFFFC107),
        .warningText = argb(0xFF8A6500),
        .onWarning = argb(0xFF000000),
        .info = argb(0xFF17A2B8),
        .infoText = argb(0xFF0C6675),
        .success = argb(0xFF28A745),
        .successText = argb(0xFF1B7430),
        .neutral = argb(0xFF9E9E9E),
        .neutralText = argb(0xFF616161),
        .surface = argb(0xFFF8F9FA),
        .onSurface = argb(0xFF000000),
        .background = argb(0xFFFFFFFF),
        .onBackground = argb(0xFF000000),
        .window = argb(0xFFF8F9FA),
        .appBar = argb(0xFF5A52E8),
        .appBarText = argb(0xFFFFFFFF),
        .card = argb(0xFFFFFFFF),
        .cardOutline = argb(0xFFE3E5E8),
        .cardShadow = withOpacity(0xFF000000, 0.10),
        .fieldFill = argb(0xFFFFFFFF),
        .fieldOutline = argb(0xFFE0E0E0),
        .fieldFocus = argb(kBrand),
        .hint = argb(0xFF757575),
        .divider = argb(0xFFE3E5E8),
        .chip = argb(0xFFE9ECEF),
        .chipSelected = withOpacity(kBrand, 0.20),
        .chipLabel = argb(0xFF000000),
        .text = argb(0xDD000000),
        .mutedText = argb(0x99000000),
        .navigationBar = argb(0xFFFFFFFF),
        // The same in both themes.
        .brand = argb(kBrand),
        .splashBackground = argb(0xFF1A1A2E),
        .splashText = argb(0xFFFFFFFF),
        .splashMutedText = withOpacity(0xFFFFFFFF, 0.7),
        .snackBar = argb(0xFF323232),
        .snackAction = argb(0xFFB3ADFF),
        .deleteSwipe = argb(0xFFFFCDD2),
        .deleteSwipeIcon = argb(0xFFF44336),
        .sheetHandle = argb(0xFFBDBDBD),
        .scrim = withOpacity(0xFF000000, 0.5),
        .sheetScrim = withOpacity(0xFF000000, 0.45),
        .fabShadow = withOpacity(0xFF000000, 0.25),
        .buttonVeil = argb(0xFFFFFFFF),
    };
    return table;
}

const ThemeColors &AppTheme::darkTheme()
{
    static const ThemeColors table{
        .dark = true,
        .primary = argb(kBrand),
        .primaryText = argb(0xFFA39EFF),
        .onPrimary = argb(0xFF000000),
        .secondary = argb(0xFF03DAC6),
        .secondaryText = argb(0xFF03DAC6),
        .onSecondary = argb(0xFF000000),
        .error = argb(0xFFDC3545),
        .errorText = argb(0xFFF1808B),
        .onError = argb(0xFF000000),
        .warning = argb(0xFFFFC107),
        .warningText = argb(0xFFFFC107),
        .onWarning = argb(0xFF000000),
        .info = argb(0xFF17A2B8),
        .infoText = argb(0xFF4FD1E6),
        .success = argb(0xFF28A745),
        .successText = argb(0xFF5DD879),
        .neutral = argb(0xFF9E9E9E),
        .neutralText = argb(0xFFBDBDBD),
        .surface = argb(0xFF16213E),
        .onSurface = argb(0xFFFFFFFF),
        .background = argb(0xFF121212),
        .onBackground = argb(0xFFFFFFFF),
        .window = argb(0xFF1A1A2E),
        .appBar = argb(0xFF16213E),
        .appBarText = argb(0xFFD1D1D1),
        .card = argb(0xFF0F3460),
        // Dark cards are already lighter than the window; no outline needed.
        .cardOutline = argb(0x00000000),
        .cardShadow = withOpacity(0xFF000000, 0.35),
        .fieldFill = argb(0xFF16213E),
        .fieldOutline = argb(0xFF2A2A4A),
        .fieldFocus = argb(kBrand),
        .hint = argb(0xFF9E9E9E),
        .divider = argb(0xFF2A2A4A),
        .chip = argb(0xFF16213E),
        .chipSelected = withOpacity(kBrand, 0.30),
        .chipLabel = argb(0xFFD1D1D1),
        .text = argb(0xFFFFFFFF),
        .mutedText = argb(0xB3FFFFFF),
        .navigationBar = argb(0xFF16213E),
        // The same in both themes.
        .brand = argb(kBrand),
        .splashBackground = argb(0xFF1A1A2E),
        .splashText = argb(0xFFFFFFFF),
        .splashMutedText = withOpacity(0xFFFFFFFF, 0.7),
        .snackBar = argb(0xFF323232),
        .snackAction = argb(0xFFB3ADFF),
        .deleteSwipe = argb(0xFFFFCDD2),
        .deleteSwipeIcon = argb(0xFFF44336),
        .sheetHandle = argb(0xFFBDBDBD),
        .scrim = withOpacity(0xFF000000, 0.5),
        .sheetScrim = withOpacity(0xFF000000, 0.45),
        .fabShadow = withOpacity(0xFF000000, 0.25),
        .buttonVeil = argb(0xFFFFFFFF),
    };
    return table;
}

QColor AppTheme::statusColor(const QString &status)
{
    // The fills are the same in both themes.
    return lightTheme().*statusLook(status).fill;
}

QColor AppTheme::statusTextColor(const QString &status, bool dark)
{
    return (dark ? darkTheme() : lightTheme()).*statusLook(status).text;
}

QString AppTheme::statusIcon(const QString &status)
{
    return QLatin1String(statusLook(status).icon);
}

QColor AppTheme::readableOn(const QColor &fill)
{
    // Black's contrast is (L + 0.05) / 0.05, white's 1.05 / (L + 0.05); they are equal
    // where L is about 0.179.
    return relativeLuminance(fill) > 0.179 ? QColor(Qt::black) : QColor(Qt::white);
}
