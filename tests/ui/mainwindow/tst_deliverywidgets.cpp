/*
 * Tests the status-bar connection indicator and the version dialog against a fresh temporary home
 * for each test. The home holds a stub script at bin/kortd and registry values written through
 * RegistryIni. indicatorStates checks that each state number gives its text, accessible
 * description and picture together. versionsOfferedWhenInstalled registers the two client class
 * ids with an existing, a missing or an empty program path and checks which version buttons are
 * enabled. addressMustBeThisComputer checks that applying the dialog accepts only local addresses
 * and writes the choice to the repository settings file.
 */
#include "foundation/inifile.h"
#include "foundation/settings/ini.h"
#include "platform/registryini.h"
#include "ui/mainwindow/deliverywidgets.h"

#include "temphome.h"
#include "testfiles.h"
#include "testregistry.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTest>

using namespace orva;
using namespace orva::test;

// The connection picture of the status bar and the version dialog.
class TestDeliveryWidgets : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempHome> m_home;

    QString home() const { return m_home->path(); }
    // Stores `program` as the unnamed value under CLSID\<classId>\LocalServer32 in the home's
    // registry file.
    void registerClient(const char *classId, const QString &program)
    {
        RegistryIni(home()).writeValue(QStringLiteral("CLSID\\") + QLatin1String(classId) + QStringLiteral("\\LocalServer32"),
                                       {}, program);
    }

private Q_SLOTS:
    void init()
    {
        m_home = std::make_unique<TempHome>();
        QVERIFY(m_home->isValid());
        // The stub program that a registration may point at. A path to bin/missing stands for a
        // registered but absent program.
        writeFile(home() + QStringLiteral("/bin/kortd"), "#!/bin/sh\n");
    }
    void cleanup() { m_home.reset(); }

    // States 0, 1 and 2 have texts. State 7 has none, so the indicator shows nothing.
    void indicatorStates_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("text");
        QTest::newRow("connected") << 0 << QStringLiteral("Установлено соединение с сервером ВКРТ");
        QTest::newRow("closed") << 1 << QStringLiteral("Соединение с сервером ВКРТ закрыто");
        QTest::newRow("error") << 2 << QStringLiteral("Ошибка при соединении с сервером ВКРТ");
        QTest::newRow("before any event") << 7 << QString();
    }

    void indicatorStates()
    {
        QFETCH(int, state);
        QFETCH(QString, text);
        TConnectionIndicator indicator;
        // The text setState returns is also the accessible description. The pixmap is null exactly
        // when there is no text.
        QCOMPARE(indicator.setState(state), text);
        QCOMPARE(indicator.accessibleDescription(), text);
        QCOMPARE(indicator.pixmap().isNull(), text.isEmpty());
    }

    void versionsOfferedWhenInstalled_data()
    {
        QTest::addColumn<bool>("v2");
        QTest::addColumn<bool>("v3");
        QTest::newRow("neither") << false << false;
        QTest::newRow("only 3") << false << true;
        QTest::newRow("only 2") << true << false;
        QTest::newRow("both") << true << true;
    }

    void versionsOfferedWhenInstalled()
    {
        QFETCH(bool, v2);
        QFETCH(bool, v3);
        // An unchecked version is registered with a path that does not exist for version 2, and
        // with an empty path for version 3. The test expects both to disable the button.
        registerClient("{778D85EB-AE8F-49CC-B9E9-5C8F2CBAC609}", v2 ? home() + QStringLiteral("/bin/kortd") : home() + QStringLiteral("/bin/missing"));
        registerClient("{43E45C95-7A6D-4A73-B676-CA472E4558B3}", v3 ? home() + QStringLiteral("/bin/kortd") : QString());
        TINI settings(home() + QStringLiteral("/Repository"), home());
        TfmKortVersion dialog(home(), settings);
        // Button 0 stays enabled whatever is registered.
        QVERIFY(dialog.button(0)->isEnabled());
        QCOMPARE(dialog.button(2)->isEnabled(), v2);
        QCOMPARE(dialog.button(3)->isEnabled(), v3);
    }

    void addressMustBeThisComputer_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("problem");
        QTest::newRow("empty") << QStringLiteral("  ") << QStringLiteral("Необходимо ввести IP-адрес службы ВКРТ!");
        QTest::newRow("remote") << QStringLiteral("10.1.2.3") << QStringLiteral("Служба ВКРТ обслуживает только этот компьютер");
        QTest::newRow("loopback") << QStringLiteral("127.0.0.1") << QString();
        QTest::newRow("ipv6 loopback") << QStringLiteral("::1") << QString();
    }

    // Only the version 3 client is registered. Version 0 is set so the dialog opens with button 0
    // checked.
    void addressMustBeThisComputer()
    {
        QFETCH(QString, address);
        QFETCH(QString, problem);
        registerClient("{43E45C95-7A6D-4A73-B676-CA472E4558B3}", home() + QStringLiteral("/bin/kortd"));
        TINI settings(home() + QStringLiteral("/Repository"), home());
        settings.SetKortVersion(0);
        TfmKortVersion dialog(home(), settings);
        QVERIFY(dialog.button(0)->isChecked());
        QVERIFY(dialog.description()->toPlainText().startsWith(QStringLiteral("Не использовать ВКРТ\n\n")));
        dialog.button(3)->setChecked(true);
        QVERIFY(dialog.description()->toPlainText().contains(QStringLiteral("новую версию ВКРТ")));
        dialog.addressEdit()->setText(address);
        QString shown;
        // Captures the message instead of showing it, so its start can be checked. Text after the
        // expected prefix is allowed.
        dialog.showProblem = [&](const QString &text) { shown = text; };
        // apply succeeds only for a local address. The two-space row shows that blank input counts
        // as empty, and "::1" is accepted like 127.0.0.1.
        QCOMPARE(dialog.apply(), problem.isEmpty());
        QVERIFY2(problem.isEmpty() ? shown.isEmpty() : shown.startsWith(problem), qPrintable(shown));
        // After success the file holds Version 3 and the typed address. After a failure it still
        // holds Version 0 and ServiceIP 127.0.0.1.
        const IniFile written(TINI::fileNameIn(home() + QStringLiteral("/Repository")));
        QCOMPARE(written.readString(QStringLiteral("KORT"), QStringLiteral("Version")),
                 problem.isEmpty() ? QStringLiteral("3") : QStringLiteral("0"));
        QCOMPARE(written.readString(QStringLiteral("KORT"), QStringLiteral("ServiceIP")),
                 problem.isEmpty() ? address : QStringLiteral("127.0.0.1"));
    }
};

ORVA_REGISTER_TEST(TestDeliveryWidgets)
#include "tst_deliverywidgets.moc"
