// Applying a reference-book synchronisation answer of 10,000 TaxOrg records (half of them new
// names for entries the book has, half new entries) to a book of 10,000 entries and its two
// language files, against a bare DOM load and save of the same book in the same run.

#include "foundation/xml/domdocument.h"
#include "repository/refssync.h"

#include "ratiomain.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>

#include <cstdio>

using namespace orva;

namespace {

// The book gets codes 1000 to 10999, and each entry's name is a text id starting at kFirstNameId.
constexpr int kEntries = 10000;
constexpr int kRecords = 10000;
constexpr int kFirstNameId = 8100000;

// Missing parent folders are created first; the program aborts if the file cannot be opened or is
// written short.
void write(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        std::abort();
}

// Keeps the generated files in memory by relative path, so restore can rewrite the home to the
// same starting state at any time.
struct SyncHome
{
    QTemporaryDir dir;
    QHash<QString, QByteArray> files;

    SyncHome()
    {
        QByteArray book = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<taxorg>\n";
        QByteArray ru;
        QByteArray kz;
        for (int i = 0; i < kEntries; ++i) {
            const QByteArray code = QByteArray::number(1000 + i);
            const QByteArray id = QByteArray::number(kFirstNameId + i);
            // Entry i gets code 1000 + i and name id kFirstNameId + i, for example code 1000 with
            // id 8100000, and each language file maps that id to its own text on a tab-separated
            // line.
            book += "    <org>\n        <code>" + code + "</code>\n        <name>" + id
                + "</name>\n        <active>1</active>\n    </org>\n";
            ru += id + "\tУГД номер " + code + "\n";
            kz += id + "\tМКД нөмірі " + code + "\n";
        }
        book += "</taxorg>\n";
        files.insert(QStringLiteral("Repository/spr/taxorg.xml"), book);
        files.insert(QStringLiteral("1251.gui"), ru);
        files.insert(QStringLiteral("1252.gui"), kz);
        // The synchronisation list names only the TaxOrg book and its path inside the home.
        files.insert(QStringLiteral("Repository/spr/synchronizing.xml"),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<sync><menus/><sprs><spr sync_name=\"TaxOrg\" "
            "sync_date=\"01.01.24\" sync_path=\"Repository/spr/taxorg.xml\" Information_System_Directory_Owner=\"ISNA\"/>"
            "</sprs></sync>\n");
        restore();
    }

    void restore()
    {
        for (auto it = files.cbegin(); it != files.cend(); ++it)
            write(dir.filePath(it.key()), it.value());
    }
};

SyncHome &home()
{
    // The home is built on first use and shared by both benchmarks for the rest of the process.
    static SyncHome instance;
    return instance;
}

SyncAnswer answer()
{
    SyncAnswer answer;
    answer.directory = QLatin1String(kTaxOrgDirectory);
    // Records are matched to book entries by their code attribute.
    answer.keyAttr = QStringLiteral("code");
    for (int i = 0; i < kRecords; ++i) {
        // Even records rename an entry of the book, odd ones add an entry.
        const int code = i % 2 == 0 ? 1000 + i : 1000 + kEntries + i;
        answer.records.append({ { QStringLiteral("code"), QString::number(code) },
            { QStringLiteral("name"), QStringLiteral("Новое имя %1").arg(code) },
            { QStringLiteral("name_k"), QStringLiteral("Жаңа атауы %1").arg(code) },
            { QStringLiteral("active"), QStringLiteral("1") } });
    }
    return answer;
}

void BM_BareBookLoadAndSave(benchmark::State &state)
{
    // The bare benchmark saves over the book in place; the apply benchmark restores the files
    // before each round, so that change never carries into it.
    const QString path = home().dir.filePath(QStringLiteral("Repository/spr/taxorg.xml"));
    for (auto _ : state) {
        TMSXMLDOMDocument2 document;
        document.load(path);
        document.save(path);
    }
}
BENCHMARK(BM_BareBookLoadAndSave)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ApplyAnswer(benchmark::State &state)
{
    const SyncAnswer records = answer();
    for (auto _ : state) {
        state.PauseTiming();
        // Restoring outside the timing matters because an applied answer changes the book and both
        // language files; a second round would otherwise find the odd codes already present.
        home().restore();
        state.ResumeTiming();
        const SyncApplyOutcome outcome = applySyncAnswer(home().dir.path(), records);
        // The run fails on an error text or when no book changed, which here would mean the answer
        // was not applied.
        if (!outcome.error.isEmpty() || !outcome.booksChanged)
            state.SkipWithError(outcome.error.toUtf8().constData());
    }
}
BENCHMARK(BM_ApplyAnswer)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    // The two names carry the "/real_time" suffix of benchmarks that use UseRealTime; the printed
    // ratio is the apply time over the bare time.
    return orva::bench::runWithRatio(argc, argv, "BM_ApplyAnswer/real_time", "BM_BareBookLoadAndSave/real_time",
        [](double apply, double bare) {
            std::printf("\nA TaxOrg answer of %d records to a book of %d entries: applied %.2f ms, bare DOM load and "
                        "save %.2f ms, ratio %.2f\n",
                kRecords, kEntries, apply, bare, apply / bare);
        });
}
