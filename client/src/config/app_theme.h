#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// One theme's colours, a property per role. A misspelt role is a compile error in the
// tables and the tests; QML reads the roles typed, so that the QML tools know every
// role and report a misspelt one too.
//
// Fills and accents keep the brand colours. Where a brand colour fails as text on the
// backgrounds it is used over, the table has a "…Text" variant (darker in the light
// theme, lighter in the dark one) that keeps WCAG AA contrast. The splash screen, the
// snack bar, the delete swipe and the scrims look the same in both themes: their roles
// hold the same colour in both tables.
class ThemeColors
{
    Q_GADGET
    QML_VALUE_TYPE(themeColors)
    Q_PROPERTY(bool dark MEMBER dark CONSTANT)
    Q_PROPERTY(QColor primary MEMBER primary CONSTANT)
    Q_PROPERTY(QColor primaryText MEMBER primaryText CONSTANT)
    Q_PROPERTY(QColor onPrimary MEMBER onPrimary CONSTANT)
    Q_PROPERTY(QColor secondary MEMBER secondary CONSTANT)
    Q_PROPERTY(QColor secondaryText MEMBER secondaryText CONSTANT)
    Q_PROPERTY(QColor onSecondary MEMBER onSecondary CONSTANT)
    Q_PROPERTY(QColor error MEMBER error CONSTANT)
    Q_PROPERTY(QColor errorText MEMBER errorText CONSTANT)
    Q_PROPERTY(QColor onError MEMBER onError CONSTANT)
    Q_PROPERTY(QColor warning MEMBER warning CONSTANT)
    Q_PROPERTY(QColor warningText MEMBER warningText CONSTANT)
    Q_PROPERTY(QColor onWarning MEMBER onWarning CONSTANT)
    Q_PROPERTY(QColor info MEMBER info CONSTANT)
    Q_PROPERTY(QColor infoText MEMBER infoText CONSTANT)
    Q_PROPERTY(QColor success MEMBER success CONSTANT)
    Q_PROPERTY(QColor successText MEMBER successText CONSTANT)
    Q_PROPERTY(QColor neutral MEMBER neutral CONSTANT)
    Q_PROPERTY(QColor neutralText MEMBER neutralText CONSTANT)
    Q_PROPERTY(QColor surface MEMBER surface CONSTANT)
    Q_PROPERTY(QColor onSurface MEMBER onSurface CONSTANT)
    Q_PROPERTY(QColor background MEMBER background CONSTANT)
    Q_PROPERTY(QColor onBackground MEMBER onBackground CONSTANT)
    Q_PROPERTY(QColor window MEMBER window CONSTANT)
    Q_PROPERTY(QColor appBar MEMBER appBar CONSTANT)
    Q_PROPERTY(QColor appBarText MEMBER appBarText CONSTANT)
    Q_PROPERTY(QColor card MEMBER card CONSTANT)
    Q_PROPERTY(QColor cardOutline MEMBER cardOutline CONSTANT)
    Q_PROPERTY(QColor cardShadow MEMBER cardShadow CONSTANT)
    Q_PROPERTY(QColor fieldFill MEMBER fieldFill CONSTANT)
    Q_PROPERTY(QColor fieldOutline MEMBER fieldOutline CONSTANT)
    Q_PROPERTY(QColor fieldFocus MEMBER fieldFocus CONSTANT)
    Q_PROPERTY(QColor hint MEMBER hint CONSTANT)
    Q_PROPERTY(QColor divider MEMBER divider CONSTANT)
    Q_PROPERTY(QColor chip MEMBER chip CONSTANT)
    Q_PROPERTY(QColor chipSelected MEMBER chipSelected CONSTANT)
    Q_PROPERTY(QColor chipLabel MEMBER chipLabel CONSTANT)
    Q_PROPERTY(QColor text MEMBER text CONSTANT)
    Q_PROPERTY(QColor mutedText MEMBER mutedText CONSTANT)
    Q_PROPERTY(QColor navigationBar MEMBER navigationBar CONSTANT)
    Q_PROPERTY(QColor brand MEMBER brand CONSTANT)
    Q_PROPERTY(QColor splashBackground MEMBER splashBackground CONSTANT)
    Q_PROPERTY(QColor splashText MEMBER splashText CONSTANT)
    Q_PROPERTY(QColor splashMutedText MEMBER splashMutedText CONSTANT)
    Q_PROPERTY(QColor snackBar MEMBER snackBar CONSTANT)
    Q_PROPERTY(QColor snackAction MEMBER snackAction CONSTANT)
    Q_PROPERTY(QColor deleteSwipe MEMBER deleteSwipe CONSTANT)
    Q_PROPERTY(QColor deleteSwipeIcon MEMBER deleteSwipeIcon CONSTANT)
    Q_PROPERTY(QColor sheetHandle MEMBER sheetHandle CONSTANT)
    Q_PROPERTY(QColor scrim MEMBER scrim CONSTANT)
    Q_PROPERTY(QColor sheetScrim MEMBER sheetScrim CONSTANT)
    Q_PROPERTY(QColor fabShadow MEMBER fabShadow CONSTANT)
    Q_PROPERTY(QColor buttonVeil MEMBER buttonVeil CONSTANT)
public:
    bool dark = false;
    QColor primary;
    QColor primaryText;
    QColor onPrimary;
    QColor secondary;
    QColor secondaryText;
    QColor onSecondary;
    QColor error;
    QColor errorText;
    QColor onError;
    QColor warning;
    QColor warningText;
    QColor onWarning;
    QColor info;
    QColor infoText;
    QColor success;
    QColor successText;
    QColor neutral;
    QColor neutralText;
    QColor surface;
    QColor onSurface;
    QColor background;
    QColor onBackground;
    QColor window;
    QColor appBar;
    QColor appBarText;
    QColor card;
    QColor cardOutline;
    QColor cardShadow;
    QColor fieldFill;
    QColor fieldOutline;
    QColor fieldFocus;
    QColor hint;
    QColor divider;
    QColor chip;
    QColor chipSelected;
    QColor chipLabel;
    QColor text;
    QColor mutedText;
    QColor navigationBar;
    QColor brand;
    QColor splashBackground;
    QColor splashText;
    QColor splashMutedText;
    QColor snackBar;
    QColor snackAction;
    QColor deleteSwipe;
    QColor deleteSwipeIcon;
    QColor sheetHandle;
    QColor scrim;
    QColor sheetScrim;
    QColor fabShadow;
    QColor buttonVeil;
};

// The program's two themes and the colour and icon of each search status. QML's Theme
// singleton picks the table in effect.
class AppTheme : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(ThemeColors lightTheme READ lightTheme CONSTANT)
    Q_PROPERTY(ThemeColors darkTheme READ darkTheme CONSTANT)
public:
    using QObject::QObject;

    static const ThemeColors &lightTheme();
    static const ThemeColors &darkTheme();

    // Compared in lower case with pending, processing, completed and failed; anything
    // else gets grey and the help-outline icon. Icons are Material Icons ligature names.
    // The colour is the status's fill; text and icons drawn in it take statusTextColor.
    Q_INVOKABLE static QColor statusColor(const QString &status);
    Q_INVOKABLE static QColor statusTextColor(const QString &status, bool dark);
    Q_INVOKABLE static QString statusIcon(const QString &status);

    // Black or white, whichever reads better on an opaque `fill`.
    Q_INVOKABLE static QColor readableOn(const QColor &fill);
};
