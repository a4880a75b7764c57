// ThemeProvider following the desktop's colour-scheme preference through the settings
// portal. The test runs a session bus of its own, on which nothing can be started, and
// plays the portal there on a second connection.

#include "private_bus.h"
#include "providers/desktop_appearance.h"
#include "providers/theme_provider.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QPalette>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {
const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kGroup = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");
const QString kPortalConnection = QStringLiteral("portal");
// A setting only the test listens to: once it arrives, so has everything sent before it.
const QString kMarker = QStringLiteral("quillory-test-marker");

// False while the provider has no DesktopAppearance child or that child still waits for its reply.
// Tests poll this before they look at isDark(), because the portal's answer arrives through the
// event loop.
bool answered(const ThemeProvider &theme)
{
    const auto *desktop = theme.findChild<DesktopAppearance *>();
    return desktop && desktop->isAnswered();
}
} // namespace

// The portal's Settings interface, as far as the colour scheme goes.
class FakePortal : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    // What Read answers; without a value it fails as a portal without the setting does.
    QVariant scheme;
    // The portal's Read wraps the value in a second variant.
    bool nested = true;

    // Only sends the signal and leaves `scheme` alone, so a later Read still answers with the old
    // value.
    void change(const QString &key, uint value) { emit SettingChanged(kGroup, key, QDBusVariant(value)); }

public slots:
    // Exported as a D-Bus method under this name and signature, so renaming it or changing its
    // parameters changes the interface that callers see.
    QDBusVariant Read(const QString &group, const QString &key)
    {
        if (group != kGroup || key != kKey || !scheme.isValid()) {
            // Once an error reply is sent, the empty value returned below is not sent. This works
            // only while the slot is being called over D-Bus.
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                           QStringLiteral("Requested setting not found"));
            return {};
        }
        return nested ? QDBusVariant(QVariant::fromValue(QDBusVariant(scheme))) : QDBusVariant(scheme);
    }

signals:
    void SettingChanged(const QString &group, const QString &key, const QDBusVariant &value);
};

class TestThemePortal : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void startsFromTheDesktop_data();
    void startsFromTheDesktop();
    void followsChanges();
    void forcedModeKeepsFollowing();

public slots:
    // Qt Test runs private slots as test functions, so this one is public. The string-based
    // connect() in initTestCase() finds it by name.
    void marked() { ++m_marks; }

private:
    std::unique_ptr<ThemeProvider> provider(ThemeProvider::ThemeMode mode);
    // Returns once every change the portal sent so far has been delivered.
    void sync();
    QPalette darkPalette() const;

    QTemporaryDir m_dir;
    PrivateSessionBus m_bus;
    QPalette m_palette;
    FakePortal m_portal;
    int m_marks = 0;
};

void TestThemePortal::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // No service directories: a portal installed on this machine must not start here.
    QVERIFY2(m_bus.start(), "dbus-daemon did not start");
    const QByteArray address = m_bus.address();
    QVERIFY(QDBusConnection::sessionBus().isConnected());

    QDBusConnection portal = QDBusConnection::connectToBus(QString::fromUtf8(address), kPortalConnection);
    QVERIFY(portal.isConnected());
    QVERIFY(portal.registerObject(kPath, &m_portal,
                                  QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
    QVERIFY(QDBusConnection::sessionBus().connect(kService, kPath, kInterface,
                                                  QStringLiteral("SettingChanged"), {kGroup, kMarker},
                                                  QString(), this, SLOT(marked())));
    m_palette = QGuiApplication::palette();
}

void TestThemePortal::cleanupTestCase()
{
    QDBusConnection::disconnectFromBus(kPortalConnection);
}

void TestThemePortal::init()
{
    m_portal.scheme = QVariant();
    m_portal.nested = true;
    // Registered anew for each test, because rows without a portal give the name up and cleanup()
    // releases it.
    QVERIFY(QDBusConnection(kPortalConnection).registerService(kService));
}

void TestThemePortal::cleanup()
{
    QDBusConnection(kPortalConnection).unregisterService(kService);
    // The palette belongs to the whole application, so a dark one left in place would alter the
    // tests that follow.
    QGuiApplication::setPalette(m_palette);
}

std::unique_ptr<ThemeProvider> TestThemePortal::provider(ThemeProvider::ThemeMode mode)
{
    // The file is named after the test function, so all rows of one function share it. Setting the
    // mode explicitly afterwards keeps a mode stored by an earlier row from deciding the result.
    const QString file
        = m_dir.filePath(QString::fromLatin1(QTest::currentTestFunction()) + QStringLiteral(".ini"));
    auto theme = std::make_unique<ThemeProvider>(new QSettings(file, QSettings::IniFormat));
    theme->setThemeMode(mode);
    return theme;
}

void TestThemePortal::sync()
{
    // The target is taken before the marker is sent, and the wait then runs the event loop until
    // marked() has counted it. Tests that expect no change need this, as they have nothing else to
    // wait for.
    const int expected = m_marks + 1;
    m_portal.change(kMarker, 0);
    QTRY_COMPARE(m_marks, expected);
}

QPalette TestThemePortal::darkPalette() const
{
    // Only the window colour differs from the saved palette, so the rows that expect a dark
    // palette to count rest on that role alone.
    QPalette dark = m_palette;
    dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
    return dark;
}

void TestThemePortal::startsFromTheDesktop_data()
{
    QTest::addColumn<bool>("portal");
    QTest::addColumn<QVariant>("scheme"); // invalid: the portal lacks the setting
    QTest::addColumn<bool>("nested");
    QTest::addColumn<bool>("darkPalette");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("dark");

    // In the rows below 1 means dark and 2 light, while 0, an unknown 7 or a missing setting
    // leaves the choice to the palette. Rows that test precedence set the other source to the
    // opposite, so the wrong one winning would show.
    const int system = ThemeProvider::System;
    QTest::newRow("prefers dark") << true << QVariant(1u) << true << false << system << true;
    QTest::newRow("prefers light over a dark palette")
        << true << QVariant(2u) << true << true << system << false;
    QTest::newRow("value not nested") << true << QVariant(1u) << false << false << system << true;
    QTest::newRow("no preference, light palette") << true << QVariant(0u) << true << false << system << false;
    QTest::newRow("no preference, dark palette") << true << QVariant(0u) << true << true << system << true;
    QTest::newRow("unknown value, dark palette") << true << QVariant(7u) << true << true << system << true;
    QTest::newRow("setting missing, dark palette") << true << QVariant() << true << true << system << true;
    QTest::newRow("no portal, dark palette") << false << QVariant() << true << true << system << true;
    QTest::newRow("no portal, light palette") << false << QVariant() << true << false << system << false;
    QTest::newRow("forced light") << true << QVariant(1u) << true << true << int(ThemeProvider::Light)
                                  << false;
    QTest::newRow("forced dark") << true << QVariant(2u) << true << false << int(ThemeProvider::Dark) << true;
}

void TestThemePortal::startsFromTheDesktop()
{
    QFETCH(bool, portal);
    QFETCH(QVariant, scheme);
    QFETCH(bool, nested);
    QFETCH(bool, darkPalette);
    QFETCH(int, mode);
    QFETCH(bool, dark);

    if (!portal) {
        // With the name released and nothing on this bus able to start it, the provider's call has
        // no one to answer it.
        QVERIFY(QDBusConnection(kPortalConnection).unregisterService(kService));
    }
    m_portal.scheme = scheme;
    m_portal.nested = nested;
    if (darkPalette) {
        // this-> is needed because QFETCH declared a local bool with the same name as the method.
        // The palette is set before the provider exists, as these rows test its starting state.
        QGuiApplication::setPalette(this->darkPalette());
    }
    const auto theme = provider(ThemeProvider::ThemeMode(mode));
    // Rows without a portal or setting wait here too, so a failed call must also count as
    // answered.
    QTRY_VERIFY(answered(*theme));
    QCOMPARE(theme->isDark(), dark);
}

void TestThemePortal::followsChanges()
{
    m_portal.scheme = 2u;
    const auto theme = provider(ThemeProvider::System);
    QTRY_VERIFY(answered(*theme));
    QVERIFY(!theme->isDark());
    // Created after the first answer, so that a change during start-up is not counted.
    QSignalSpy changed(theme.get(), &ThemeProvider::changed);

    // Another appearance setting, and the same preference again, change nothing.
    m_portal.change(QStringLiteral("contrast"), 1);
    m_portal.change(kKey, 2);
    sync();
    QCOMPARE(changed.count(), 0);

    m_portal.change(kKey, 1);
    QTRY_VERIFY(theme->isDark());
    QCOMPARE(changed.count(), 1);

    // No preference any more: the light palette decides, then a dark one.
    m_portal.change(kKey, 0);
    QTRY_VERIFY(!theme->isDark());
    QCOMPARE(changed.count(), 2);
    QGuiApplication::setPalette(darkPalette());
    // Checked without waiting: the provider has to react to a palette change within setPalette()
    // itself, unlike portal changes, which arrive through the event loop.
    QVERIFY(theme->isDark());
    QCOMPARE(changed.count(), 3);
}

void TestThemePortal::forcedModeKeepsFollowing()
{
    m_portal.scheme = 2u;
    const auto theme = provider(ThemeProvider::Light);
    QTRY_VERIFY(answered(*theme));
    QSignalSpy changed(theme.get(), &ThemeProvider::changed);

    m_portal.change(kKey, 1);
    sync();
    // A forced mode hides the new preference, so no change may be announced while the visible
    // theme stays light.
    QCOMPARE(changed.count(), 0);
    QVERIFY(!theme->isDark());

    // What the desktop said meanwhile holds as soon as the system is followed again.
    theme->setThemeMode(ThemeProvider::System);
    // The portal's `scheme` is still 2, so dark can only come from the signal received while the
    // mode was forced, not from a new Read.
    QVERIFY(theme->isDark());
}

// The palette tests need a GUI application, which this macro creates before the test object runs.
QTEST_MAIN(TestThemePortal)

#include "tst_theme_portal.moc"
