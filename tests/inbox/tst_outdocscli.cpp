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
