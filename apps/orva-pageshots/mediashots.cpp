/*
 * Saves pictures of the media-work windows. These are the part-size input built from the writer's
 * question and the default part size, and two message boxes built from the part manager's disk
 * prompts. The agency choice is loaded from the reference book the store names for d200.00 version
 * 12. The first three go through shootWindow, which fits each to its size hint. The agency window
 * is grabbed at its opening size instead. A reference book that fails to load is reported, and no
 * agency picture is made.
 */
#include "mediashots.h"

#include "registryshots.h"
#include "shots.h"

#include "media/partfiles.h"
#include "repository/referencebook.h"
#include "repository/store.h"
#include "session/signedmedia.h"
#include "ui/mainwindow/mediadialogs.h"
#include "ui/users/agencywindow.h"

#include <QApplication>
#include <QDir>
#include <QInputDialog>
#include <QMessageBox>

namespace orva {

void shootMediaWindows(const TStore &store, const QString &folder, const QString &suffix, QWidget *parent)
{
    const auto [caption, prompt] = SignedMediaWriter::partSizeQuestion();
    const std::unique_ptr<QInputDialog> size = makePartSizeInput(parent, caption, prompt, kMediaPartSize);
    shootWindow(*size, folder, QStringLiteral("media_partsize") + suffix);

    // The first box asks for disk 2. The second names part 3 of decl.ovz as missing and then asks
    // for disk 3.
    QMessageBox disk(QMessageBox::Information, QStringLiteral("ORVA"), TDevideFileManager::insertDiskText(2), QMessageBox::Ok, parent);
    shootWindow(disk, folder, QStringLiteral("media_disk") + suffix);
    QMessageBox missing(QMessageBox::Question, QStringLiteral("ORVA"),
        TDevideFileManager::missingPartText(3, QStringLiteral("decl.ovz")) + QLatin1Char('.') + TDevideFileManager::insertDiskText(3),
        QMessageBox::Ok | QMessageBox::Cancel, parent);
    shootWindow(missing, folder, QStringLiteral("media_nextdisk") + suffix);

    // The agencies of the demo's payroll return, in the language shown.
    ReferenceTable agencies;
    const QString book = store.GetAuthAgency(QStringLiteral("d200.00"), QStringLiteral("12"));
    // An empty string from LoadReferenceBook means the table was loaded; otherwise the string is
    // the failure text that gets reported.
    if (const QString failure = ReferenceBooks(store.SprFolder()).LoadReferenceBook(agencies, book); failure.isEmpty()) {
        // At the size it opens with: shrunk to its size hint, the names would be cut.
        TfmAuthAgency choice(agencies, parent);
        choice.show();
        QApplication::processEvents();
        savePicture(choice.grab(), QDir(folder).filePath(QStringLiteral("media_agency") + suffix + QStringLiteral(".png")));
        choice.hide();
    } else {
        reportProblem(failure);
    }
}

} // namespace orva
