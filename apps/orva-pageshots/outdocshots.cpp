/*
 * Drives the main window to open its outgoing documents window and saves pictures of it, its first
 * menu, the main window behind it, the filter dialog, an agency review protocol window with its
 * print, and a refusal print. The dialogs are parented to the outgoing window, so it must be open
 * before them, and it is closed at the end. When the registry is empty, five invented entries are
 * added and saved to its file first, so the grid has rows.
 */
#include "outdocshots.h"

#include "shots.h"
#include "syncshots.h"

#include "foundation/guid.h"
#include "inbox/confirmdocument.h"
#include "inbox/outdocmanager.h"
#include "ui/confirm/refuseprint.h"
#include "ui/confirm/uorefusewindow.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/outdocs/outdocwindow.h"
#include "ui/report/reportpreview.h"
#include "users/manageruser.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QTableView>

namespace orva {

namespace {

// The pictures show invented data: nothing is verified.
class NoCrypto : public ConfirmCrypto
{
public:
    // Verification yields no result list, and signing returns an empty string.
    std::unique_ptr<TVerifyCryptoResultList> verify(const QString &, const QString &) override { return nullptr; }
    QString sign(const QString &) override { return {}; }
};

// Each row gets fresh GUIDs for id and VKRTID and belongs to the given owner. The state numbers
// are stored as they stand. Only the third row has an error text, which contains a line break. The
// registry is written to its file once, after all five additions.
void addEntries(TOutDocManager &registry, const QString &owner)
{
    const struct
    {
        const char *date;
        int state;
        const char *code;
        const char *name;
        const char *error;
    } rows[] = {
        { "14.04.2026", 2, "d300.00", "Декларация по НДС", "" },
        { "15.04.2026", 6, "d110.00", "Декларация по КПН", "" },
        { "20.04.2026", 3, "d200.00", "Декларация по ИПН и СН", "Неверно указан\nналоговый период" },
        { "21.04.2026", 15, "d870.00", "Декларация по плате за эмиссии", "" },
        { "22.04.2026", 11, "d700.00", "Декларация по земельному налогу", "" },
    };
    for (const auto &row : rows) {
        auto entry = std::make_unique<TDocument>();
        entry->date = QString::fromLatin1(row.date);
        entry->state = row.state;
        entry->id = newGuidText();
        entry->VKRTID = newGuidText();
        entry->ownerid = owner;
        entry->code = QString::fromLatin1(row.code);
        entry->ver = QStringLiteral("20");
        entry->name = QString::fromUtf8(row.name);
        entry->terror = QString::fromUtf8(row.error);
        entry->recipname = QStringLiteral("Налоговый комитет 6001");
        entry->RNN = QStringLiteral("301900210015");
        registry.Add(std::move(entry));
    }
    registry.SaveToFile();
}

// Same sequence as in the confirmation pictures: show, resize to 880×1000, process events, grab.
// Only the title here is a literal.
void shootPreview(const Report &report, const QString &file, QWidget *parent)
{
    ReportPreview preview(report, QStringLiteral("Предварительный просмотр"), parent);
    preview.show();
    preview.resize(880, 1000);
    QApplication::processEvents();
    savePicture(preview.grab(), file);
}

// Built anew on each call, with two discrepancy items, so the viewer and its print get the same
// data.
UoRefuseProtocol protocol()
{
    UoRefuseProtocol p;
    p.uoname = QStringLiteral("Департамент экологии по Карагандинской области");
    p.formname = QStringLiteral("870.00 Декларация по плате за эмиссии");
    p.taxpayername = QStringLiteral("ТОО «СЕВЕРНЫЙ ВЕТЕР»");
    p.rnn = QStringLiteral("301900210015");
    p.taxperiod = QStringLiteral("1 квартал 2026");
    p.authempl = QStringLiteral("Иванов И. И.");
    p.refusedate = QStringLiteral("28.04.2026");
    p.items = { { QStringLiteral("3"), QStringLiteral("870.00.001"), QStringLiteral("1200.00"), QStringLiteral("1350.00"),
                    QStringLiteral("150.00") },
        { QStringLiteral("7"), QStringLiteral("870.00.004"), QStringLiteral("80.00"), QStringLiteral("95.50"),
            QStringLiteral("15.50") } };
    return p;
}

} // namespace

void shootOutDocWindows(TfmMain &window, const QString &home, const QString &folder, const QString &suffix)
{
    // Maps a picture name to folder/name+suffix.png.
    const auto file = [&](const char *name) { return QDir(folder).filePath(QLatin1String(name) + suffix + QStringLiteral(".png")); };
    TOutDocManager *registry = window.outDocManager();
    const TUserInfo *user = window.users().CurrentUser();
    // Both the registry and a current user are needed: the user's id owns the seeded entries and
    // its name goes into the refusal.
    if (!registry || !user) {
        reportProblem(QStringLiteral("no registry or user for the outgoing documents window"));
        return;
    }
    // An existing registry is pictured as it is; entries are added only to an empty one.
    if (registry->Count() == 0)
        addEntries(*registry, user->id);
    QApplication::processEvents();
    window.outgoingDocumentsCommand();
    QWidget *outdoc = window.outDocWindow();
    // outDocWindow() stays null if the command did not open the window; in that case nothing else
    // is pictured.
    if (!outdoc) {
        reportProblem(QStringLiteral("the outgoing documents window did not open"));
        return;
    }
    outdoc->resize(1500, 320);
    QApplication::processEvents();
    // Columns are fitted to their contents after the resize has been processed, before the grab.
    if (auto *grid = outdoc->findChild<QTableView *>())
        grid->resizeColumnsToContents();
    savePicture(outdoc->grab(), file("outdoc_window"));
    if (auto *bar = outdoc->findChild<QMenuBar *>())
        shootMenuChain(*outdoc, *bar, { bar->actions().constFirst()->menu() }, file("outdoc_menu"));
    savePicture(window.grab(), file("outdoc_main"));
    {
        // The filter shows state 2 from 1 April 2026 with an empty end date. Its block destroys
        // the dialog before the next picture.
        TfmOutDocFilter filter(OutDocFilter { 2, QDate(2026, 4, 1), QDate() }, outdoc);
        filter.show();
        QApplication::processEvents();
        savePicture(filter.grab(), file("outdoc_filter"));
    }
    {
        TfmUORefuse viewer(protocol(), home, WindowPrompts::standard(), false, outdoc);
        viewer.show();
        QApplication::processEvents();
        savePicture(viewer.grab(), file("uorefuse"));
        shootPreview(uoRefuseReport(protocol(), home), file("report_uorefuse"), outdoc);
    }
    NoCrypto crypto;
    // The refusal is built on the same registry, with the no-op crypto and the temporary folder.
    TRefusePrintData refusal(*registry, crypto, QDir::tempPath());
    refusal.RNN = QStringLiteral("301900210015");
    refusal.Name = user->uname;
    refusal.NC = QStringLiteral("6001");
    refusal.Code = QStringLiteral("d200.00");
    refusal.Period = QStringLiteral("1 квартал 2026");
    refusal.Text = QStringLiteral("Неверно указан налоговый период");
    refusal.Sign = QStringLiteral("C=KZ;O=FISKO3;CN=REPORT");
    shootPreview(refusal.report(home), file("report_refusal"), outdoc);
    // The close is followed by event processing so it is handled before control returns to the
    // caller.
    outdoc->close();
    QApplication::processEvents();
}

} // namespace orva
