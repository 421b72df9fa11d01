/*
 * Builds invented confirmation documents and saves pictures of the confirmation window for three
 * of them, then of the confirmation report and prescription report previews. A registry in a
 * temporary folder holds one entry with the same id the filled documents carry. The registry
 * outlives every window built against it. Each window picture starts from a fresh document that a
 * fill function completes before the window is constructed. An OrvaError thrown by any step is
 * reported as a problem, and the pictures after it in the sequence are not made.
 */
#include "confirmshots.h"

#include "registryshots.h"
#include "shots.h"

#include "delivery/dsmessage.h"
#include "foundation/texts/resourcestr.h"
#include "inbox/confirmdocument.h"
#include "inbox/outdocmanager.h"
#include "repository/codetables.h"
#include "ui/confirm/confirmreport.h"
#include "ui/confirm/confirmwindow.h"
#include "ui/report/reportpreview.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>

namespace orva {

namespace {

// The id shared by the registry entry added in shootConfirmWindows and by every document that
// fillPlain completes, so the windows and the registry refer to the same entry.
const QString kDocId = QStringLiteral("{6B1C4A52-0D1E-4F6B-9C1A-3E0D2B7F8A41}");

// The pictures show invented data: nothing is verified or signed.
class NoCrypto : public ConfirmCrypto
{
public:
    // Verification yields no result list, and signing returns a fixed resource text in place of a
    // signature.
    std::unique_ptr<TVerifyCryptoResultList> verify(const QString &, const QString &) override { return nullptr; }
    QString sign(const QString &) override { return GetString(452); }
};

// Fills the fields of a processed request and three state rows. Each row's first cell is its
// ordinal digit followed by a resource text. Two rows carry a 14-digit compact timestamp and the
// third a dotted day.month.year time, so the window receives both forms.
void fillPlain(TConfirmDocument &d)
{
    d.DocID = kDocId;
    d.RNN = QStringLiteral("301920210019");
    d.FormCode = QStringLiteral("300.00");
    d.Version = QStringLiteral("20");
    d.FormKind = QStringLiteral("1");
    d.FormName = QStringLiteral("Декларация по налогу на добавленную стоимость");
    d.TaxPeriod = QStringLiteral("K1 2026");
    d.DeliveryKind = DeliveryKindText(3);
    d.TaxOrgCode = QStringLiteral("6001");
    d.IncomingNumber = QStringLiteral("6001-2026-000417");
    d.ServerSigner = QStringLiteral("C=KZ;O=FISKO3;CN=REPORT");
    d.ProtocolVersion = QStringLiteral("3");
    d.States = {
        { QStringLiteral("1") + GetString(753), GetString(141), ProcessingStateText(11), QStringLiteral("20260414100000") },
        { QStringLiteral("2") + GetString(140), GetString(141), ProcessingStateText(6), QStringLiteral("20260414100100") },
        { QStringLiteral("3") + GetString(142), GetString(137), ProcessingStateText(2), QStringLiteral("14.04.2026 10:05:00") },
    };
}

// Trace from fillPlain's rows [1, 2, 3]: inserting at index 2 gives [1, 2, new 3, old 3].
// Overwriting index 3 gives [1, 2, 3, 4]. The two appends then bring the list to six rows.
void fillExtra(TConfirmDocument &d)
{
    fillPlain(d);
    d.ChargeStatus = QStringLiteral("1");
    d.States.insert(2, { QStringLiteral("3") + GetString(142), GetString(137), ProcessingStateText(22), QStringLiteral("20260414100200") });
    d.States[3] = { QStringLiteral("4") + GetString(142) + QLatin1Char(' ') + GetString(144), GetString(144), ProcessingStateText(2),
        QStringLiteral("14.04.2026 10:05:00") };
    d.States.append({ QStringLiteral("5") + GetString(143), GetString(144), GetString(119), QStringLiteral("15.04.2026") });
    // This last row carries one sentence in its first cell; its other three cells are empty.
    d.States.append({ QStringLiteral("        КНО 6001 ") + GetString(145) + QStringLiteral(" 105101 ") + GetString(146)
            + QStringLiteral(" 25.04.2026 ") + GetString(147) + QStringLiteral(" 7000.00 ") + GetString(447) + QLatin1Char('.'),
        {}, {}, {} });
    d.ExtraData.Shown = true;
    d.ExtraData.HasContract = true;
    d.ExtraData.Contract = QStringLiteral("№ 17 от 01.02.2026");
    d.ExtraData.Category = QStringLiteral("Крупный налогоплательщик");
    d.ExtraData.ProcessingInfo = QStringLiteral("Принята к обработке");
    d.ExtraData.AttachmentCount = QStringLiteral("2");
}

// Shows the preview first so it lays out, then resizes it to 880×1000. Pending events are
// processed before the grab so the new size and painting are in the picture.
void shootPreview(const Report &report, const QString &file, QWidget *parent)
{
    ReportPreview preview(report, GetString(458), parent);
    preview.show();
    preview.resize(880, 1000);
    QApplication::processEvents();
    savePicture(preview.grab(), file);
}

} // namespace

void shootConfirmWindows(const QString &home, const QString &folder, const QString &suffix, QWidget *parent)
{
    // The registry and the crypto object must outlive every document built on them, so both live
    // for the whole function. The registry is declared after its temporary folder, so it is
    // destroyed before that folder is removed.
    NoCrypto crypto;
    // An entry for the confirmation, so that the window offers its export.
    QTemporaryDir registryFolder;
    TOutDocManager registry(registryFolder.filePath(QStringLiteral("OutDocs.xml")), home);
    auto entry = std::make_unique<TDocument>();
    entry->id = kDocId;
    registry.Add(std::move(entry));
    // Each call builds a new document, so one picture's fill never leaks into the next. The window
    // is saved as name plus suffix through shootWindow.
    const auto window = [&](const std::function<void(TConfirmDocument &)> &fill, const QString &name) {
        TConfirmDocument document(&registry, crypto, QDir::tempPath());
        fill(document);
        TfmConfirmNP shown(document, home, WindowPrompts::standard(), parent);
        shootWindow(shown, folder, name + suffix);
    };
    try {
        window(fillPlain, QStringLiteral("confirm_plain"));
        window(fillExtra, QStringLiteral("confirm_extra"));
        // The third picture reuses fillPlain and only replaces the form code, version, name and
        // period.
        window(
            [](TConfirmDocument &d) {
                fillPlain(d);
                d.FormCode = QStringLiteral("210.00");
                d.Version = QStringLiteral("1");
                d.FormName = QStringLiteral("Заявление о постановке на регистрационный учет");
                d.TaxPeriod = QStringLiteral("M03 2026");
            },
            QStringLiteral("confirm_210"));

        // The report preview needs no registry entry, so this document is built without a registry
        // (nullptr).
        TConfirmDocument extra(nullptr, crypto, QDir::tempPath());
        fillExtra(extra);
        shootPreview(confirmationReport(extra, home), QDir(folder).filePath(QStringLiteral("report_confirmation") + suffix + QStringLiteral(".png")), parent);

        TInfoPrint print;
        print.NameTaxpayer = QStringLiteral("ТОО «Ромашка»");
        print.RNN = QStringLiteral("301920210019");
        print.FormCode = QStringLiteral("300.00");
        print.TaxPeriod = QStringLiteral("K1 2026");
        print.AuditKind = AuditKindText(QStringLiteral("4"));
        print.AuditPeriod = QStringLiteral("с 01.01.2024 по 31.12.2025");
        print.InjunctionNumber = QStringLiteral("77");
        print.InjunctionDate = QStringLiteral("10.04.2026");
        print.ControlTaxOrg = QStringLiteral("6002");
        // A fixed date and time is passed, so the prescription picture is the same on every run.
        shootPreview(prescriptionReport(print, home, QDateTime(QDate(2026, 4, 14), QTime(11, 30))),
            QDir(folder).filePath(QStringLiteral("report_prescription") + suffix + QStringLiteral(".png")), parent);
    } catch (const OrvaError &error) {
        // Only OrvaError is caught here; any other exception leaves this function.
        reportProblem(error.message());
    }
}

} // namespace orva
