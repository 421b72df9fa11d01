#include "foundation/texts/resourcestr.h"

#include "temphome.h"
#include "testregistry.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <set>

using namespace orva;

namespace {

// The string ids the code asks for: literal ids in calls of the look-up functions, named
// StringId constants and ids marked StringId(n) in tables, in every .h/.cpp below `folders`.
std::set<int> idsUsedBy(const QStringList &folders)
{
    static const QRegularExpression call(
        QStringLiteral("\\b(?:GetString|GetRawString|GetStringAndSize|GetFormattedString|"
                       "GetStringOr)\\s*\\("
                       "\\s*(\\d+)\\s*[,)]"));
    static const QRegularExpression constant(
        QStringLiteral("\\bStringId\\s+\\w+\\s*(?:=|\\{)\\s*(\\d+)"));
    static const QRegularExpression marked(QStringLiteral("\\bStringId\\s*[({]\\s*(\\d+)\\s*[)}]"));
    std::set<int> ids;
    for (const QString &folder : folders) {
        QDirIterator it(folder, { QStringLiteral("*.h"), QStringLiteral("*.cpp") }, QDir::Files,
            QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QString source = QString::fromUtf8(file.readAll());
            for (const QRegularExpression *pattern : { &call, &constant, &marked }) {
                for (const auto &match : pattern->globalMatch(source))
                    ids.insert(match.captured(1).toInt());
            }
        }
    }
    return ids;
}

// "language: id" for every used id that a language of `home` lacks.
QStringList missingIds(const std::set<int> &ids, const QString &home, const QList<int> &languages)
{
    QStringList missing;
    TResourceStr table(home);
    for (const int language : languages) {
        table.SetLanguage(language);
        for (const int id : ids) {
            if (!table.hasString(id))
                missing << QStringLiteral("%1: %2").arg(language).arg(id);
        }
    }
    return missing;
}

} // namespace

class TestStringIds : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The collector itself, on sources whose ids are known.
    void collectorFindsEveryCallShape()
    {
        const QString fixtures = QStringLiteral(ORVA_TEST_FIXTURES "/texts/");
        const std::set<int> ids = idsUsedBy({ fixtures + "sources" });
        QCOMPARE(ids, (std::set<int> { 1, 100, 200, 300, 400, 500, 501, 502, 503, 777 }));
        QCOMPARE(missingIds(ids, fixtures + "basic", { 1251, 1252 }),
            (QStringList { "1251: 777", "1252: 200", "1252: 300", "1252: 400", "1252: 501",
                "1252: 502", "1252: 503", "1252: 777" }));
    }

    // Every id the program asks for exists in both bundled languages, which load cleanly.
    void bundledLanguagesHaveEveryUsedId()
    {
        const QString home = test::TempHome::bundledHome();
        if (!QFile::exists(home + "/multilang.lng"))
            QSKIP("the bundled home has no language files yet");
        const QString root = QStringLiteral(ORVA_TEST_FIXTURES "/../../..");
        const std::set<int> ids = idsUsedBy({ root + "/src", root + "/apps" });
        TResourceStr table(home);
        QList<int> languages;
        for (const Language &language : table.languages())
            languages << language.id;
        QCOMPARE(languages, (QList<int> { 1251, 1252 }));
        const QStringList missing = missingIds(ids, home, languages);
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QStringLiteral(", "))));
    }
};

ORVA_REGISTER_TEST(TestStringIds)
#include "tst_stringids.moc"
