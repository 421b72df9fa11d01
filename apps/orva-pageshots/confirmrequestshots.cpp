#include "confirmrequestshots.h"

#include "shots.h"

#include "delivery/disp.h"
#include "delivery/messagemonitor.h"
#include "foundation/atomicsave.h"
#include "foundation/steadytime.h"
#include "foundation/texts/resourcestr.h"
#include "foundation/textnum.h"
#include "inbox/confirmdocument.h"
#include "repository/codetables.h"
#include "ui/confirmrequest/confirmrequestdialogs.h"
#include "ui/confirmrequest/confirmrequestwindow.h"
#include "ui/mainwindow/messagemonitorwindow.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>

namespace orva {

namespace {

const QString kRnn = QStringLiteral("301920210019");
const QString kAnswered = QStringLiteral("{6B1C4A52-0D1E-4F6B-9C1A-3E0D2B7F8A42}");
const QString kWaiting = QStringLiteral("{6B1C4A52-0D1E-4F6B-9C1A-3E0D2B7F8A43}");

// The pictures show invented data: nothing is verified or signed.
class NoCrypto : public ConfirmCrypto
{
public:
    std::unique_ptr<TVerifyCryptoResultList> verify(const QString &, const QString &) override { return nullptr; }
    QString sign(const QString &) override { return GetString(452); }
};

QByteArray confirmedDocument(const QString &guid, const QString &code, const QString &period, const QString &rvkid)
{
    return QStringLiteral("<document><client_guid>%1</client_guid><rnn>%2</rnn><doccode>%3</doccode><doctype>1</doctype>"
                          "<taxperiod>%4</taxperiod><deliverytype>2</deliverytype><kno>6001</kno><rvkid>%5</rvkid>"
                          "<receivedate>14.04.2026 10:05:00</receivedate><id_ds>VKRT_3</id_ds>"
                          "<tarn-data status=\"G\" datetime=\"15.04.2026\"/></document>")
        .arg(guid, kRnn, code, period, rvkid)
        .toUtf8();
}

void writeDemoStore(const QString &programFolder)
{
    const QString folder = QDir(programFolder).filePath(QStringLiteral("ConfirmRequest"));
    QDir().mkpath(folder + QStringLiteral("/in"));
    saveFileAtomically(folder + QStringLiteral("/in/") + kAnswered,
                       "<document type=\"answer-confirms\" version=\"1\" id=\"" + kAnswered.toUtf8() + "\" count=\"2\"><confirms>"
                           + confirmedDocument(QStringLiteral("{6B1C4A52-0D1E-4F6B-9C1A-3E0D2B7F8A51}"),
                                               QStringLiteral("d300.00.20"), QStringLiteral("K1-2026"),
                                               QStringLiteral("6001-2026-000417"))
                           + confirmedDocument(QStringLiteral("{6B1C4A52-0D1E-4F6B-9C1A-3E0D2B7F8A52}"),
                                               QStringLiteral("d101.06.5"), QStringLiteral("Y2025"),
                                               QStringLiteral("6001-2026-000388"))
                           + "</confirms></document>");
    const QString request = QStringLiteral("<request kortid=\"{5E000000-0000-0000-0000-0000000000%1}\" datetime=\"%2\" "
                                           "rnn=\"%3\" requestbody=\"out\\%4\" state=\"%5\"%6>%4</request>");
    saveFileAtomically(folder + QStringLiteral("/ConfirmRequestStore.xml"),
                       (QStringLiteral("<confirmrequest>")
                        + request.arg(QStringLiteral("01"), QStringLiteral("20260414093000"), kRnn, kAnswered,
                                      QStringLiteral("18"),
                                      QStringLiteral(" signed=\"0\" receivedate=\"20260414100500\" answerbody=\"in\\%1\" note=\"\"")
                                          .arg(kAnswered))
                        + request.arg(QStringLiteral("02"), QStringLiteral("20260415110000"), kRnn, kWaiting,
                                      QStringLiteral("19"), QString())
                        + QStringLiteral("</confirmrequest>"))
                           .toUtf8());
}

void shoot(QWidget &window, const QSize &size, const QString &file)
{
    window.show();
    if (size.isValid())
        window.resize(size);
    QApplication::processEvents();
    savePicture(window.grab(), file);
    window.hide();
}

} // namespace

void shootConfirmRequestWindows(TStore &store, TDisp &disp, const QString &folder, const QString &suffix,
                                QWidget *parent)
{
    QTemporaryDir programFolder;
    NoCrypto crypto;
    try {
        writeDemoStore(programFolder.path());
        ConfirmRequestContext context { store, disp, crypto, programFolder.path() };
        context.rnn = kRnn;
        TfmConfirmRequest window(context, parent);
        window.setChosen(TfmConfirmRequest::Forms, { { QStringLiteral("d300.00.20"), QStringLiteral("300.00 ФНО") } });
        window.setChosen(TfmConfirmRequest::Periods, { { QStringLiteral("K1-2026"), PeriodText(QStringLiteral("K1-2026")) } });
        window.setChosen(TfmConfirmRequest::Ways, { { QStringLiteral("3"), confirmRequestWays().at(2).second } });
        shoot(window, QSize(1040, 560), QDir(folder).filePath(QStringLiteral("confirmrequest_window") + suffix + QStringLiteral(".png")));

        TfmTaxPeriod period({ { PeriodText(QStringLiteral("K1-2026")), QStringLiteral("K1-2026") },
                              { PeriodText(QStringLiteral("Y2025")), QStringLiteral("Y2025") } },
                            parent);
        period.monthEdit()->setText(QStringLiteral("3"));
        period.yearEdit()->setText(QStringLiteral("2026"));
        shoot(period, QSize(520, 380), QDir(folder).filePath(QStringLiteral("confirmrequest_period") + suffix + QStringLiteral(".png")));

        // Two requests waiting, one sent 75 seconds before the other.
        ManualTime time;
        ScopedManualTime scopedTime(time);
        FixedClock wall(QDateTime(QDate(2026, 4, 14), QTime(10, 0, 0)));
        ScopedClock scopedWall(wall);
        QTemporaryDir tableFolder;
        const QString table = tableFolder.filePath(QStringLiteral("messages.xml"));
        saveFileAtomically(table, "<messages><request type=\"rn-oper-confirm-request\" name_ru=\"Запрос подтверждения о приеме\" "
                                  "interval=\"600\" responce=\"rn-confirm\"/><request type=\"refs-sync-query\" "
                                  "name_ru=\"Запрос синхронизации справочника\" interval=\"300\" responce=\"refs-sync\"/></messages>");
        TMessageMonitor monitor;
        monitor.LoadIntervals(table);
        monitor.RegisterSentRequest(QStringLiteral("rn-oper-confirm-request"));
        time.advance(75000);
        wall.set(wall.now().addSecs(75));
        monitor.RegisterSentRequest(QStringLiteral("refs-sync-query"));
        time.advance(40000);
        TfmMessageMonitor blocked(monitor, parent);
        // At the size it opens with.
        shoot(blocked, QSize(), QDir(folder).filePath(QStringLiteral("message_monitor") + suffix + QStringLiteral(".png")));
    } catch (const std::exception &error) {
        reportProblem(QStringLiteral("confirmation request windows: ") + QString::fromUtf8(error.what()));
    }
}

} // namespace orva
