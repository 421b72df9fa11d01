/*
 * Defines shootWindow, the show-fit-grab-hide step that the other picture files also use. It also
 * saves pictures of the registry data window for three demo registries and the message box of a
 * failed pre-send check. Every demo registry shares one taxpayer, quarter and pair of office codes
 * from demoRegistry and differs in form, version and amount lines. A std::exception from any step
 * is reported, and the pictures after it are not made.
 */
#include "registryshots.h"

#include "shots.h"

#include "document/documentdata.h"
#include "registry/multireestr.h"
#include "registry/presendcheck.h"
#include "repository/referencebook.h"
#include "repository/store.h"
#include "ui/models/interfacelanguage.h"
#include "ui/registry/registrywindow.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPixmap>

namespace orva {

namespace {

// By default a line goes to the first office with code 0302, which matches the registry's
// taxOfficeCode. The true flag and "tax" are passed as they stand.
TReestrAmount line(const QString &amount, const QString &kbk, const QString &date,
    OfficeIndex office = OfficeIndex::First, const QString &kno = QStringLiteral("0302"))
{
    TReestrAmount result(date, kno, true, amount, kbk, QStringLiteral("tax"), {});
    result.officeIndex = office;
    return result;
}

// The lines are moved into the registry. Quarter 2 of 2024 and both office codes are the same for
// every demo.
TReestr demoRegistry(const QString &form, const QString &version, QList<TReestrAmount> lines)
{
    TReestr registry;
    registry.formCode = form;
    registry.version = version;
    registry.rnn = QStringLiteral("301900210015");
    registry.name = QStringLiteral("ТОО «СЕВЕРНЫЙ ВЕТЕР»");
    registry.quarter = 2;
    registry.year = 2024;
    registry.taxOfficeCode = QStringLiteral("0302");
    registry.secondTaxOfficeCode = QStringLiteral("0305");
    registry.documentAuthorityId = QStringLiteral("R0010106202400012345");
    registry.amounts = std::move(lines);
    return registry;
}

} // namespace

// adjustSize shrinks or grows the window to its size hint before the grab. The window is left
// hidden, not destroyed, so the caller still owns it.
void shootWindow(QWidget &window, const QString &folder, const QString &name)
{
    window.show();
    window.adjustSize();
    QApplication::processEvents();
    savePicture(window.grab(), QDir(folder).filePath(name + QStringLiteral(".png")));
    window.hide();
}

void shootRegistryWindows(
    const TStore &store, const QString &folder, const QString &suffix, QWidget *parent)
{
    const ReferenceBooks books(store.SprFolder());
    try {
        TReestr standard = demoRegistry(QStringLiteral("410.00"), QStringLiteral("4"),
            { line(
                  QStringLiteral("125000"), QStringLiteral("101110"), QStringLiteral("25.08.2024")),
                line(QStringLiteral("-4500.5"), QStringLiteral("101110"),
                    QStringLiteral("25.08.2024")) });
        TfmData standardWindow(standard, books, parent);
        // The OK button is hidden before the picture.
        standardWindow.hideOk();
        shootWindow(standardWindow, folder, QStringLiteral("registry_standard") + suffix);

        TReestr gridded = demoRegistry(QStringLiteral("550.00"), QStringLiteral("4"),
            { line(QStringLiteral("18000"), QStringLiteral("105501"), QStringLiteral("20.07.2024")),
                line(QStringLiteral("2400"), QStringLiteral("105502"),
                    QStringLiteral("20.07.2024")) });
        TfmData gridWindow(gridded, books, parent);
        gridWindow.hideOk();
        shootWindow(gridWindow, folder, QStringLiteral("registry_layout_e") + suffix);

        // The second line goes to the second office with code 0305, the registry's
        // secondTaxOfficeCode. The registry is wrapped in TMultiReestr before the window is built.
        TMultiReestr offices(demoRegistry(QStringLiteral("200.00"), QStringLiteral("12"),
            { line(QStringLiteral("10000"), QStringLiteral("101201"), QStringLiteral("17.07.2024")),
                line(QStringLiteral("6000"), QStringLiteral("103101"), QStringLiteral("25.07.2024"),
                    OfficeIndex::Second, QStringLiteral("0305")) }));
        TfmData officeWindow(offices, books, parent);
        officeWindow.hideOk();
        shootWindow(officeWindow, folder, QStringLiteral("registry_offices") + suffix);

        // A new return without its period, amounts or key: the check's box as the user sees it.
        TDocumentData document(store, QStringLiteral("d110.00"), QStringLiteral("19"));
        const PreSendResult refused
            = BasedCheckedDocument(document, QStringLiteral("301900210015"));
        // A check that passes is reported as a problem, but its message box is still pictured.
        if (refused.passed())
            reportProblem(QStringLiteral("the check before sending passed an empty return"));
        QMessageBox box(
            QMessageBox::Critical, programTitle(), refused.message(), QMessageBox::Ok, parent);
        shootWindow(box, folder, QStringLiteral("presend_error") + suffix);
    } catch (const std::exception &error) {
        reportProblem(QStringLiteral("registry window: ") + QString::fromUtf8(error.what()));
    }
}

} // namespace orva
