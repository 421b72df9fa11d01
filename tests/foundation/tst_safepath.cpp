/*
 * Checks the path helpers on names that come from data. isSafePathPart and checkedPathPart accept
 * a single plain name and refuse an empty name, "." and "..", slashes and backslashes, and the
 * control characters newline, NUL and DEL; a refusal throws UnsafePathError, whose message names
 * what was being checked. safeChildPath joins checked parts below a root, and the case-insensitive
 * resolvers find existing entries whatever their letter case.
 */
#include "foundation/safepath.h"

#include "testregistry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace orva;

class TestSafePath : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Dots inside a name are allowed; only a name that is wholly "." or ".." is refused for its
    // dots.
    void pathPart_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("safe");
        QTest::newRow("type code") << "d101.06" << true;
        QTest::newRow("cyrillic") << QString::fromUtf8("Форма") << true;
        QTest::newRow("dots inside") << "a..b" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("dot") << "." << false;
        QTest::newRow("parent") << ".." << false;
        QTest::newRow("slash") << "../x" << false;
        QTest::newRow("backslash") << "..\\x" << false;
        QTest::newRow("absolute") << "/etc" << false;
        QTest::newRow("newline") << "a\nb" << false;
        QTest::newRow("nul") << QString(QLatin1String("a")) + QChar(0) << false;
        QTest::newRow("delete") << QString(QLatin1String("a")) + QChar(0x7f) << false;
    }

    // checkedPathPart returns a safe name unchanged; for an unsafe one the message must carry the
    // description passed in, so the error tells which value was bad.
    void pathPart()
    {
        QFETCH(QString, name);
        QFETCH(bool, safe);
        QCOMPARE(isSafePathPart(name), safe);
        if (safe) {
            QCOMPARE(checkedPathPart(name, QStringLiteral("идентификатор формы")), name);
        } else {
            try {
                checkedPathPart(name, QStringLiteral("идентификатор формы"));
                QFAIL("an unsafe name was accepted");
            } catch (const UnsafePathError &error) {
                QVERIFY2(error.message().contains(QStringLiteral("идентификатор формы")), qPrintable(error.message()));
            }
        }
    }

    // Parts are joined with "/" under the root, and a ".." part throws instead of leading to a
    // path above the root.
    void childPathStaysInside()
    {
        QCOMPARE(safeChildPath(QStringLiteral("/r"), {QStringLiteral("d101"), QStringLiteral("5")},
                               QStringLiteral("type")),
                 QStringLiteral("/r/d101/5"));
        QVERIFY_THROWS_EXCEPTION(UnsafePathError,
                                 safeChildPath(QStringLiteral("/r"), {QStringLiteral("..")},
                                               QStringLiteral("type")));
    }

    // Resolution works one component at a time, so "SPR/sub" finds the existing "Spr/Sub" with the
    // spelling on disk.
    void caseInsensitiveResolver()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("Spr/Sub")));
        QCOMPARE(resolveCaseInsensitive(dir.path(), QStringLiteral("spr")), dir.filePath(QStringLiteral("Spr")));
        QCOMPARE(resolveCaseInsensitivePath(dir.path(), QStringLiteral("SPR/sub")),
                 dir.filePath(QStringLiteral("Spr/Sub")));
        // A missing entry keeps the spelling asked for, so that new folders get that name.
        QCOMPARE(resolveCaseInsensitive(dir.path(), QStringLiteral("save")), dir.filePath(QStringLiteral("save")));
    }
};

ORVA_REGISTER_TEST(TestSafePath)
#include "tst_safepath.moc"
