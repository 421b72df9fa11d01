#include "mediashots.h"

#include "registryshots.h"

#include "foundation/atomicsave.h"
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

    QMessageBox disk(QMessageBox::Information, QStringLiteral("ORVA"), TDevideFileManager::insertDiskText(2), QMessageBox::Ok, parent);
    shootWindow(disk, folder, QStringLiteral("media_disk") + suffix);
    QMessageBox missing(QMessageBox::Question, QStringLiteral("ORVA"),
        TDevideFileManager::missingPartText(3, QStringLiteral("decl.ovz")) + QLatin1Char('.') + TDevideFileManager::insertDiskText(3),
        QMessageBox::Ok | QMessageBox::Cancel, parent);
    shootWindow(missing, folder, QStringLiteral("media_nextdisk") + suffix);

    // The agencies of a demonstration book, as a form that goes through agencies names it.
    const QString spr = store.SprFolder();
    saveFileAtomically(QDir(spr).filePath(QStringLiteral("shots_agencies.xml")),
        "<agencies><item numericcode=\"1\"><client>C=KZ;O=FISKO3;CN=AGENCY-ONE</client>"
        "<client_kort3>C=KZ;O=FISKO3;CN=AGENCY-ONE</client_kort3><name>ТОО «Аудит-Сервис»</name></item>"
        "<item numericcode=\"2\"><client>C=KZ;O=FISKO3;CN=AGENCY-TWO</client>"
        "<client_kort3>C=KZ;O=FISKO3;CN=AGENCY-TWO</client_kort3><name>ТОО «Бухгалтер-Консалт»</name></item></agencies>");
    saveFileAtomically(QDir(spr).filePath(QStringLiteral("shots_agencies.def")),
        "<def><numericcode fieldwidth=\"3\" displayfieldname=\"Код\" visible=\"1\"/>"
        "<client fieldwidth=\"20\" displayfieldname=\"Адрес\" visible=\"0\"/>"
        "<client_kort3 fieldwidth=\"20\" displayfieldname=\"Адрес 3\" visible=\"0\"/>"
        "<name fieldwidth=\"40\" displayfieldname=\"Наименование\" visible=\"1\"/></def>");
    ReferenceTable agencies;
    if (ReferenceBooks(spr).LoadReferenceBook(agencies, QStringLiteral("shots_agencies")).isEmpty()) {
        TfmAuthAgency choice(agencies, parent);
        shootWindow(choice, folder, QStringLiteral("media_agency") + suffix);
    }
    QFile::remove(QDir(spr).filePath(QStringLiteral("shots_agencies.xml")));
    QFile::remove(QDir(spr).filePath(QStringLiteral("shots_agencies.def")));
}

} // namespace orva
