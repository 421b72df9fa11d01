#pragma once
// Reference-book synchronisation: the list of books that take part and the menu that starts a
// request (Repository/spr/synchronizing.xml), and the answer of the authority applied to the
// local files: the book, the names of its entries in both language files and the book's date of
// synchronisation. An answer is applied as a whole or not at all: every new file is written
// beside the one it replaces, a journal names them, then all are renamed. A start after a kill
// finishes the renames the journal names, so the files are all old or all new.

#include <QDate>
#include <QList>
#include <QPair>
#include <QString>

#include "foundation/orvaerror.h"

namespace orva {

// The answer cannot be read, or the list of books does not allow it to be applied.
class RefsSyncError : public OrvaError
{
public:
    using OrvaError::OrvaError;
};

// One item of the synchronisation menu.
struct TSyncMenuItemsInfo
{
    QString name; // caption when tag is not a string id
    QString mode; // "FULL", "BY_LAST", "FROM_TO"
    int tag = 0; // a positive value is the string id of the caption
};

// One reference book that takes part.
struct TSyncSprItemsInfo
{
    QString syncName; // the book's name on the server ("TaxOrg")
    QString syncDate; // "dd.mm.yy" of the last synchronisation
    QString syncPath; // the book's file, relative to the home folder
    QString ownerSystem; // Information_System_Directory_Owner
};

// The three modes of a request.
inline constexpr const char *kSyncFull = "FULL";
inline constexpr const char *kSyncByLast = "BY_LAST";
inline constexpr const char *kSyncFromTo = "FROM_TO";

// The directory whose answers change the local book.
inline constexpr const char *kTaxOrgDirectory = "TaxOrg";

// New names get ids from here up, so that they never meet the ids of a shipped language file.
inline constexpr qint64 kFirstSyncStringId = 9'000'000;

// The log the synchronisation writes to.
inline constexpr const char *kSyncLogFile = "Dispetcher.log";

// home/Repository/spr/synchronizing.xml and .../weblinks.xml, spelled as they are on disk.
QString syncListPath(const QString &home);

// The menu items and the books of a synchronisation list, in file order. Throws XMLError or
// FileError (file, line, column) when the file cannot be read.
QList<TSyncMenuItemsInfo> readSyncMenus(const QString &syncList);
QList<TSyncSprItemsInfo> readSyncBooks(const QString &syncList);

// `sync_date` ("dd.mm.yy", two-digit years in the fifty years around `today`'s year); an invalid
// date when the text is empty or not such a date.
QDate parseSyncDate(const QString &text, const QDate &today);

// The file of a book: home + its sync_path, which must stay inside the home. Throws
// RefsSyncError naming the path otherwise.
QString syncBookPath(const QString &home, const QString &syncPath);

// A received answer: the directory, its key attribute and the records, each its attribute
// name/value pairs in order. For "TaxOrg", "frCode" is read as "code". Control characters in
// values are already blanks.
struct SyncAnswer
{
    QString directory;
    QString syncType;
    QString keyAttr;
    QList<QList<QPair<QString, QString>>> records;
};

// Parses an answer body (`message`/`document`/`Directory` or `document`/`Directory`). Throws
// RefsSyncError (with the place) when it is not such an answer.
SyncAnswer parseSyncAnswer(const QByteArray &body, const QString &sourceName = {});

// What applying an answer came to.
struct SyncApplyOutcome
{
    QString error; // empty on success
    QString directory;
    QString targetPath; // the book's file
    bool booksChanged = false; // a book or a language file was rewritten: a restart shows it
};

// Applies the answer in `bodyFile` to the home: with "TaxOrg" its book and the language files
// 1251/1252 (.gui), then the book's sync_date (today) in synchronizing.xml. On error nothing on
// disk has changed.
SyncApplyOutcome ApplyAnswer(const QString &home, const QString &bodyFile);

// The same for an answer already parsed (benchmarks, orva-cli).
SyncApplyOutcome applySyncAnswer(const QString &home, const SyncAnswer &answer);

// Finishes an apply that was interrupted after its new files were complete (journal present).
// One interrupted before that left the old files in force; its partial new files are
// overwritten by the next apply. Answers whether it finished one.
// Throws FileError when a rename fails; the journal then stays for the next start.
bool finishInterruptedSync(const QString &home);

// The journal's name in the home.
inline constexpr const char *kSyncJournalName = "refssync.journal";

} // namespace orva
