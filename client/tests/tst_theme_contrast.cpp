// Every colour the screens draw text or icons in keeps WCAG AA contrast with what it is
// drawn on, in both themes: 4.5:1 for text, 3:1 for icons and large text. Translucent
// fills are composited over what lies beneath them, as the screens draw them.

#include "config/app_theme.h"

#include <QtTest>

#include <cmath>

namespace {
constexpr double kText = 4.5;
constexpr double kIcon = 3.0;

// Undoes the sRGB encoding of one channel in the range 0 to 1, giving linear light. Grey 0x77 is
// 119/255 = 0.467, which takes the power branch and gives about 0.184.
double channel(double v)
{
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// The weights add up to 1, so white gives 1 and black 0. Alpha is ignored, which is why
// translucent colours must go through over() first.
double luminance(const QColor &c)
{
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// The lighter colour is always the numerator, so the order of the arguments does not matter and
// the result runs from 1 to 21. The 0.05 keeps the divisor above zero: black on white is 1.05 /
// 0.05 = 21.
double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// `top` painted over the opaque `below`.
QColor over(const QColor &top, const QColor &below)
{
    // Each channel is mixed by the alpha of `top`. The result is opaque, so it can serve as
    // `below` for the next layer.
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + below.redF() * (1 - a)),
                            float(top.greenF() * a + below.greenF() * (1 - a)),
                            float(top.blueF() * a + below.blueF() * (1 - a)));
}

// A role read by name, as QML reads it.
QVariant role(const ThemeColors &table, const QString &name)
{
    const QMetaObject &meta = ThemeColors::staticMetaObject;
    const int index = meta.indexOfProperty(name.toLatin1().constData());
    // An unknown name gives an invalid variant, which layer() then turns into a fatal error.
    return index < 0 ? QVariant() : meta.property(index).readOnGadget(&table);
}

// "role", or "role@opacity" for the role's colour at that opacity, as Theme.tint makes it.
QColor layer(const ThemeColors &table, const QString &name)
{
    const QStringList parts = name.split(QLatin1Char('@'));
    const QVariant value = role(table, parts.first());
    // Catches a misspelt role as well as one that is not a colour. Stopping the program here keeps
    // a wrong name in the table from being measured as some default colour.
    if (value.metaType() != QMetaType::fromType<QColor>()) {
        qFatal("no colour role %s", qPrintable(parts.first()));
    }
    QColor colour = value.value<QColor>();
    if (parts.size() > 1) {
        colour.setAlphaF(parts.at(1).toFloat());
    }
    return colour;
}

// The layers from the bottom up; the bottom one is opaque.
QColor composite(const ThemeColors &table, const QStringList &layers)
{
    QColor result = layer(table, layers.first());
    for (qsizetype i = 1; i < layers.size(); ++i) {
        result = over(layer(table, layers.at(i)), result);
    }
    return result;
}
} // namespace

class TestThemeContrast : public QObject
{
    Q_OBJECT
private slots:
    void measure_data();
    void measure();
    void everyRoleIsSet();
    void pairs_data();
    void pairs();
};

// The measure itself, against known ratios, so that a wrong formula cannot pass everything.
void TestThemeContrast::measure_data()
{
    QTest::addColumn<QColor>("foreground");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<double>("ratio");
    QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
    QTest::newRow("same colour") << QColor(0x6C, 0x63, 0xFF) << QColor(0x6C, 0x63, 0xFF) << 1.0;
    // The luminance of this grey is about 0.184, so the ratio is 1.05 / 0.234 = 4.48, just short
    // of the text minimum.
    QTest::newRow("grey 777 on white") << QColor(0x77, 0x77, 0x77) << QColor(Qt::white) << 4.48;
    QTest::newRow("brand violet on white") << QColor(0x6C, 0x63, 0xFF) << QColor(Qt::white) << 4.32;
    // Covers over() too: alpha 128/255 over white leaves channels of about 0.498, a luminance of
    // 0.212 and so 1.05 / 0.262 = 4.0.
    QTest::newRow("half black on white") << QColor(0, 0, 0, 128) << QColor(Qt::white) << 4.0;
}

void TestThemeContrast::measure()
{
    QFETCH(QColor, foreground);
    QFETCH(QColor, background);
    QFETCH(double, ratio);
    // The expected ratios have two decimals, so the measured one is rounded to match. An opaque
    // foreground passes through over() unchanged.
    QCOMPARE(std::round(contrast(over(foreground, background), background) * 100) / 100, ratio);
}

// Both tables have every role by their type, but a role a table leaves out is an invalid
// colour, which QML draws as transparent black, silently.
void TestThemeContrast::everyRoleIsSet()
{
    const QMetaObject &meta = ThemeColors::staticMetaObject;
    int colours = 0;
    // Walking the properties by reflection means a newly added colour role is checked without
    // touching this test.
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
        const QMetaProperty property = meta.property(i);
        if (property.metaType() != QMetaType::fromType<QColor>()) {
            continue;
        }
        ++colours;
        for (const bool dark : {false, true}) {
            const ThemeColors &table = dark ? AppTheme::darkTheme() : AppTheme::lightTheme();
            QVERIFY2(property.readOnGadget(&table).value<QColor>().isValid(),
                     qPrintable(QStringLiteral("%1 is not set in the %2 table")
                                    .arg(QLatin1String(property.name()),
                                         dark ? QStringLiteral("dark") : QStringLiteral("light"))));
        }
    }
    // Guards against a loop that found no colour at all and so checked nothing, as would happen if
    // the roles changed type.
    QVERIFY(colours > 0);
    // Shows that the two tables are not swapped, which the validity check above could not notice.
    QVERIFY(!AppTheme::lightTheme().dark);
    QVERIFY(AppTheme::darkTheme().dark);
}

void TestThemeContrast::pairs_data()
{
    QTest::addColumn<QColor>("foreground");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<double>("minimum");

    // A pair names roles, not colours, so one list serves both themes. The background lists layers
    // from the bottom up for composite(), and its first entry has to be opaque.
    struct Pair
    {
        const char *what;
        const char *foreground;
        QStringList background;
        double minimum;
    };
    const Pair pairs[] = {
        {"text on window", "text", {"window"}, kText},
        {"muted text on window", "mutedText", {"window"}, kText},
        {"accent text on window", "primaryText", {"window"}, kText},
        {"error text on window", "errorText", {"window"}, kText},
        {"error box", "errorText", {"window", "error@0.10"}, kText},
        {"error box on card", "errorText", {"card", "error@0.10"}, kText},
        {"query on info band", "text", {"window", "primary@0.05"}, kText},
        {"chip label on chip", "chipLabel", {"window", "chip"}, kText},
        {"chip label on selected chip", "chipLabel", {"window", "chipSelected"}, kText},
        {"chip label on chip on card", "chipLabel", {"card", "chip"}, kText},
        {"text on card", "text", {"card"}, kText},
        {"muted text on card", "mutedText", {"card"}, kText},
        {"muted text on pressed card", "mutedText", {"card", "text@0.08"}, kText},
        {"accent text on card", "primaryText", {"card"}, kText},
        {"paper position on its tint", "primaryText", {"card", "primary@0.10"}, kText},
        {"avatar on its tint", "primaryText", {"card", "primary@0.20"}, kIcon},
        {"plain meta tag", "mutedText", {"card", "mutedText@0.10"}, kText},
        {"often-cited tag", "warningText", {"card", "warning@0.10"}, kText},
        {"PDF tag", "successText", {"card", "success@0.10"}, kText},
        {"premium star on card", "warningText", {"card"}, kIcon},
        {"error text on card", "errorText", {"card"}, kText},
        {"delete icon under a swiped card", "errorText", {"window", "error@0.20"}, kIcon},
        {"text in field", "text", {"card", "fieldFill"}, kText},
        {"hint in field", "hint", {"card", "fieldFill"}, kText},
        {"focused field label", "primaryText", {"card", "fieldFill"}, kText},
        {"failed field label", "errorText", {"card", "fieldFill"}, kText},
        {"app bar text", "appBarText", {"appBar"}, kText},
        {"active count chip", "onWarning", {"appBar", "warning"}, kText},
        {"label on primary fill", "onPrimary", {"primary"}, kText},
        {"navigation label", "mutedText", {"navigationBar"}, kText},
        {"selected navigation label", "primaryText", {"navigationBar"}, kText},
        {"selected navigation icon", "primaryText", {"navigationBar", "chipSelected"}, kIcon},
        {"pressed quick action", "primaryText", {"window", "primary@0.18"}, kText},
        {"pressed second quick action", "secondaryText", {"window", "secondary@0.18"}, kText},
        {"splash title", "splashText", {"splashBackground"}, kText},
        {"splash subtitle", "splashMutedText", {"splashBackground"}, kText},
        {"snack bar action", "snackAction", {"snackBar"}, kText},
    };
    const QStringList statuses{QStringLiteral("pending"), QStringLiteral("processing"),
                               QStringLiteral("completed"), QStringLiteral("failed"),
                               QStringLiteral("unknown")};

    // The roles are resolved here, once for each theme, so pairs() receives finished colours and
    // needs no theme of its own.
    for (const bool dark : {false, true}) {
        const ThemeColors &table = dark ? AppTheme::darkTheme() : AppTheme::lightTheme();
        const char *theme = dark ? "dark" : "light";
        for (const Pair &pair : pairs) {
            // The foreground keeps any alpha it has, since pairs() paints it over the background
            // before measuring. Row names read like "dark: text on window".
            QTest::addRow("%s: %s", theme, pair.what) << layer(table, QLatin1String(pair.foreground))
                                                      << composite(table, pair.background) << pair.minimum;
        }
        const QColor card = layer(table, QStringLiteral("card"));
        for (const QString &status : statuses) {
            // The text colour is chosen for the theme while the fill is the same in both, so a
            // badge that passes on the light card may still fail on the dark one.
            const QColor text = AppTheme::statusTextColor(status, dark);
            const QColor fill = AppTheme::statusColor(status);
            // Gives the opaque colour of a status tint on the card: at 0.15 it is 15% fill and 85%
            // card.
            const auto tinted = [&](double opacity) {
                QColor c = fill;
                c.setAlphaF(float(opacity));
                return over(c, card);
            };
            // Held in a variable because constData() points into it for the four rows below.
            const QByteArray name = status.toLatin1();
            QTest::addRow("%s: %s badge", theme, name.constData()) << text << tinted(0.15) << kText;
            QTest::addRow("%s: %s paper count", theme, name.constData()) << text << card << kText;
            QTest::addRow("%s: %s avatar", theme, name.constData()) << text << tinted(0.20) << kIcon;
            QTest::addRow("%s: label on %s fill", theme, name.constData())
                << AppTheme::readableOn(fill) << fill << kText;
        }
        // These rows check the colour readableOn() picks for the fill, whereas the "label on
        // primary fill" pair above checks the onPrimary role.
        for (const char *fill : {"primary", "secondary"}) {
            const QColor colour = layer(table, QLatin1String(fill));
            QTest::addRow("%s: label on %s fill", theme, fill)
                << AppTheme::readableOn(colour) << colour << kText;
        }
    }
}

void TestThemeContrast::pairs()
{
    QFETCH(QColor, foreground);
    QFETCH(QColor, background);
    QFETCH(double, minimum);
    const double ratio = contrast(over(foreground, background), background);
    // The ratio is compared unrounded: exactly 4.5 passes, but 4.496 fails even though the message
    // would show it as 4.50. The foreground is printed with its alpha, so a translucent colour can
    // be told from an opaque one.
    QVERIFY2(ratio >= minimum,
             qPrintable(QStringLiteral("%1 on %2: %3:1, needs %4:1")
                            .arg(foreground.name(QColor::HexArgb), background.name())
                            .arg(ratio, 0, 'f', 2)
                            .arg(minimum)));
}

// Colour arithmetic needs no application object, so none is created.
QTEST_APPLESS_MAIN(TestThemeContrast)

#include "tst_theme_contrast.moc"
