// orva-cli outdocs from the outside: it lists the registry of a home, filters it, and changes
// nothing, also when the registry does not read.

#include "clirun.h"
#include "inbox/outdocmanager.h"
#include "repository/store.h"
#include "temphome.h"
#include "testfiles.h"
#include "testregistry.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace orva;
using namespace orva::test;

namespace {

QString registryPath(const TempHome &home)
{
    return TStore::OutDocsPathOf(TStore::RootPathOf(home.path()));
}

void writeRegistry(const TempHome &home)
{
    TOutDocManager registry(registryPath(home), home.path());
    registry.Refresh();
    const struct
    {
        const char *date;
        int state;
        const char *id;
    } rows[] = {
        { "10.03.2026", 2, "{00000000-0000-4000-8000-000000000001}" },
        { "15.04.2026", 6, "{00000000-0000-4000-8000-000000000002}" },
        { "20.04.2026", 2, "{00000000-0000-4000-8000-000000000003}" },
    };
    for (const auto &row : rows) {
        auto entry = std::make_unique<TDocument>();
        entry->date = QString::fromLatin1(row.date);
        entry->state = row.state;
        entry->id = QString::fromLatin1(row.id);
        entry->VKRTID = QStringLiteral("{MSG}");
        entry->code = QStringLiteral("d110.00");
        entry->ver = QStringLiteral("19");
        entry->period = QStringLiteral("K1-2026");
        entry->recipclient = QStringLiteral("is-orva-server");
        entry->recipsession = QStringLiteral("s-isorvaserver-doc");
        registry.Add(std::move(entry));
    }
    QVERIFY(registry.SaveToFile());
}

const QString kBuh = QStringLiteral("{AEC50A83-8985-4951-A1CC-C5EE6641C1C0}"); // user "buh" (rights I, S, E)

// Entry 1 and 3 sent by "buh", entry 2 by nobody known.
void giveOwners(const TempHome &home)
{
    TOutDocManager registry(registryPath(home), home.path());
    registry.Refresh();
    registry.Items(0)->ownerid = kBuh;
    registry.Items(1)->ownerid = QStringLiteral("{00000000-0000-0000-0000-00000000FFFF}");
    registry.Items(2)->ownerid = kBuh;
    registry.Items(2)->state = 3;
    QVERIFY(registry.SaveToFile());
}

QStringList listedIds(const QString &out)
{
    QStringList listed;
    for (const QString &line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        listed << line.split(QLatin1Char('\t')).value(3).right(2).left(1);
    return listed;
}

} // namespace

class TestOutDocsCli : public QObject
{
    Q_OBJECT

private slots:
    void freshHomeListsNothing()
    {
        TempHome home;
        const CliResult result = runOrvaCli({ "--home", home.path(), "outdocs" });
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.out, QString());
        QVERIFY2(result.err.isEmpty(), qPrintable(result.err));
        QVERIFY(!QFileInfo::exists(registryPath(home)));
    }

    void listsAndFilters_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QStringList>("ids"); // the last digit of each listed id

        QTest::newRow("all") << QStringList() << QStringList { "1", "2", "3" };
        QTest::newRow("state") << QStringList { "--state", "2" } << QStringList { "1", "3" };
        QTest::newRow("since") << QStringList { "--since", "15.04.2026" }
                               << QStringList { "2", "3" };
        QTest::newRow("both") << QStringList { "--state", "2", "--since", "11.03.2026" }
                              << QStringList { "3" };
    }
    void listsAndFilters()
    {
        QFETCH(QStringList, options);
        QFETCH(QStringList, ids);
        TempHome home;
        writeRegistry(home);
        const QByteArray before = readFile(registryPath(home));

        CliResult result = runOrvaCli(QStringList { "--home", home.path(), "outdocs" } + options);
        QCOMPARE(result.exitCode, 0);
        QStringList listed;
        const QStringList lines = result.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString &line : lines) {
            const QStringList cells = line.split(QLatin1Char('\t'));
            QCOMPARE(cells.size(), 9);
            QCOMPARE(cells[5], QStringLiteral("d110.00"));
            QCOMPARE(cells[8], QStringLiteral("is-orva-server/s-isorvaserver-doc"));
            listed << cells[3].right(2).left(1);
        }
        QCOMPARE(listed, ids);

        result = runOrvaCli(QStringList { "--home", home.path(), "outdocs", "--json" } + options);
        QCOMPARE(result.exitCode, 0);
        const QJsonArray array = QJsonDocument::fromJson(result.out.toUtf8()).array();
        QCOMPARE(array.size(), ids.size());
        for (const QJsonValue &item : array) {
            const QJsonObject object = item.toObject();
            QVERIFY(!object.value(QStringLiteral("stateText")).toString().isEmpty());
            QCOMPARE(object.value(QStringLiteral("period")).toString(), QStringLiteral("K1-2026"));
        }
        QCOMPARE(readFile(registryPath(home)), before);
    }

    // The window's view: its filter item with dates, and only the user's own entries.
    void windowFilter_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QStringList>("ids");

        QTest::newRow("admin, item 0") << QStringList { "--filter", "0", "--user", "admin" } << QStringList { "1", "2", "3" };
        QTest::newRow("buh, item 0 ignores the dates")
            << QStringList { "--filter", "0", "--from", "01.01.2027", "--user", "buh" } << QStringList { "1", "3" };
        QTest::newRow("admin, item 2 is state 6") << QStringList { "--filter", "2", "--user", "admin" } << QStringList { "2" };
        QTest::newRow("buh, item 4 is state 3") << QStringList { "--filter", "4", "--user", "buh" } << QStringList { "3" };
        QTest::newRow("buh, item 3 within the dates")
            << QStringList { "--filter", "3", "--from", "01.03.2026", "--to", "10.03.2026", "--user", "buh" } << QStringList { "1" };
        QTest::newRow("ip sees none") << QStringList { "--filter", "0", "--user", "ip" } << QStringList {};
    }
    void windowFilter()
    {
        QFETCH(QStringList, options);
        QFETCH(QStringList, ids);
        TempHome home;
        writeRegistry(home);
        giveOwners(home);
        const CliResult result = runOrvaCli(QStringList { "--home", home.path(), "outdocs" } + options);
        QVERIFY2(result.exitCode == 0, qPrintable(result.err));
        QCOMPARE(listedIds(result.out), ids);
    }

    void deleting_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<int>("left"); // entries left in the registry
        QTest::addColumn<QString>("told");

        const QString confirmed = QStringLiteral("{00000000-0000-4000-8000-000000000001}");
        const QString refused = QStringLiteral("{00000000-0000-4000-8000-000000000003}");
        QTest::newRow("state 2 without its confirmation: 378")
            << QStringList { "delete", confirmed, "--yes", "--user", "buh" } << 1 << 3 << "не получено уведомление";
        QTest::newRow("not confirmed by --yes") << QStringList { "delete", refused, "--user", "buh" } << 1 << 3 << "--yes";
        QTest::newRow("deleted") << QStringList { "delete", refused, "--yes", "--user", "buh" } << 0 << 2 << "";
        QTest::newRow("without the right S") << QStringList { "delete", refused, "--yes", "--user", "ip" } << 1 << 3
                                             << "нет права";
        QTest::newRow("another user's entry")
            << QStringList { "delete", "{00000000-0000-4000-8000-000000000002}", "--yes", "--user", "buh" } << 2 << 3
            << "не найден";
        QTest::newRow("no such entry") << QStringList { "delete", "{00000000-0000-4000-8000-000000000009}", "--user", "buh" }
                                       << 2 << 3 << "не найден";
        QTest::newRow("two ids") << QStringList { "delete", confirmed, refused } << 2 << 3 << "outdocs";
    }
    void deleting()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(int, left);
        QFETCH(QString, told);
        TempHome home;
        writeRegistry(home);
        giveOwners(home);
        const CliResult result = runOrvaCli(QStringList { "--home", home.path(), "outdocs" } + arguments);
        QVERIFY2(result.exitCode == exitCode, qPrintable(result.err));
        QVERIFY2(result.err.contains(told), qPrintable(result.err));
        TOutDocManager registry(registryPath(home), home.path());
        registry.RefreshReadOnly();
        QCOMPARE(registry.Count(), left);
    }

    // The requests need the delivery client; without it nothing is sent and nothing changes.
    void requestsWithoutDeliveryClient()
    {
        TempHome home;
        writeRegistry(home);
        giveOwners(home);
        const QByteArray before = readFile(registryPath(home));
        for (const QStringList &arguments : { QStringList { "status", "{00000000-0000-4000-8000-000000000001}" },
                 QStringList { "confirm", "{00000000-0000-4000-8000-000000000001}" } }) {
            const CliResult result
                = runOrvaCli(QStringList { "--home", home.path(), "outdocs" } + arguments + QStringList { "--user", "buh" });
            QCOMPARE(result.exitCode, 2);
            QVERIFY2(!result.err.isEmpty(), qPrintable(arguments.join(' ')));
        }
        QCOMPARE(readFile(registryPath(home)), before);
    }

    void unreadableRegistryFails()
    {
        TempHome home;
        writeFile(registryPath(home), "<?xml version=\"1.0\"?>\n<outdocs><document><id>");
        const CliResult result = runOrvaCli({ "--home", home.path(), "outdocs" });
        QCOMPARE(result.exitCode, 2);
        QVERIFY(result.err.contains(QStringLiteral("OutDocs.xml")));
        QVERIFY(result.err.contains(QStringLiteral("строка=")));
        QCOMPARE(readFile(registryPath(home)),
            QByteArray("<?xml version=\"1.0\"?>\n<outdocs><document><id>"));
    }

    void badArguments_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::newRow("state not a number") << QStringList { "--state", "x" };
        QTest::newRow("date not a date") << QStringList { "--since", "31.02.2026" };
        QTest::newRow("value missing") << QStringList { "--since" };
        QTest::newRow("unknown") << QStringList { "--all" };
    }
    void badArguments()
    {
        QFETCH(QStringList, options);
        TempHome home;
        const CliResult result
            = runOrvaCli(QStringList { "--home", home.path(), "outdocs" } + options);
        QCOMPARE(result.exitCode, 2);
        QVERIFY(!result.err.isEmpty());
    }
};

ORVA_REGISTER_TEST(TestOutDocsCli)
#include "tst_outdocscli.moc"
