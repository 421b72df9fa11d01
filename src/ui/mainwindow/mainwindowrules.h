#pragma once
// The main window's decisions that need no widgets: which commands a user's rights allow, the
// entries of the new-document menus, which dropped items are files to open, the archive
// cleaning, and the log line of a document file that cannot be read.

#include "foundation/texts/resourcestr.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QMimeData;

namespace orva {

class TDocList;
class TDocumentData;
struct TUserInfo;

// The commands the current user's rights enable; nobody logged in enables nothing.
struct RightsMenuState
{
    bool fileMenu = false; // I, S or E
    bool open = false; // I or E: "Открыть"
    bool input = false; // I: the new-document menus, auto-calculation, form selection, saving
    bool exchange = false; // E: the delivery commands, when they are built
    bool service = false; // S: archive cleaning
};

RightsMenuState rightsMenuState(const TUserInfo *user);

// After the taxpayer's data were saved: every element of `document` bound to a "@passport" key
// takes `passportValue`(key) on every sheet, where that differs and is not empty, and what
// depends on it is recalculated. Cells of row lists stay the user's. Answers how many values
// changed; the document is marked modified only then.
int refreshPassportFields(
    TDocumentData &document, const std::function<QString(const QString &key)> &passportValue);

constexpr StringId kVersionWord = 38; // " версия №" of a numbered document name

// One item of "Создать" and of "Формирование итоговой формы".
struct NewDocumentItem
{
    QString caption; // also the hint
    QString type;
    QString version;
    int tag = 0; // the string id of a numbered name, else 0
};

// One item per entry, in catalogue order: display name + " версия №" + version; a name that is
// a string id shows that string + " " + string 38 + version instead (the number stays the
// item's tag). A string the language lacks keeps the first caption and is logged.
QList<NewDocumentItem> newDocumentItems(const TDocList &ticked);

// The local files among the dropped items, in drop order; anything else (web addresses,
// text) is not a document file and is left out.
QStringList droppedLocalFiles(const QMimeData &data);

// The archive of sent documents: the whole of Save/ or one year of it.
QString archiveFolder(const QString &repositoryFolder, bool wholeArchive, int year);

struct ArchiveCleaning
{
    bool folderFound = false;
    // What could not be removed, files and folders, for the user to see.
    QStringList notDeleted;
};

// Deletes the archive folder's tree. Symbolic links are removed as links, never followed, so
// nothing outside the archive is touched; what cannot be removed is listed and the rest goes.
ArchiveCleaning cleanArchive(const QString &folder);

// The log line of a document file that cannot be read: the reader's message followed by
// "(Line: … Symbol: … ErrorCode: …)".
QString documentReadLogLine(const QString &message, int line, int column, int code);

} // namespace orva
