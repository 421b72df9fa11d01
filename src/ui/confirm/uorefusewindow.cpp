/*
 * Shows an agency's review protocol in a read-only dialog and prints it. The constructor builds
 * one read-only line edit for each entry of kFields, named after its attribute so that field can
 * find it, and a five-column table of the protocol's rows. Print builds the report with
 * uoRefuseReport and passes it to the prompts' preview. showUoRefuseProtocol reads and verifies
 * the signed file first, and opens the dialog only when that succeeds.
 */
#include "ui/confirm/uorefusewindow.h"

#include "foundation/logging/logging.h"
#include "foundation/orvaerror.h"
#include "foundation/texts/resourcestr.h"
#include "ui/waitwindow.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableWidget>
#include <QVBoxLayout>

namespace orva {

namespace {

// One protocol attribute: its name, which is also the line edit's object name, its caption on the
// form, and a member pointer to the protocol's text for it.
struct ProtocolField
{
    const char *attribute;
    const char *caption;
    QString UoRefuseProtocol::*value;
};

// The order here is the order of the form's rows.
const ProtocolField kFields[] = {
    { "uoname", "Уполномоченный орган", &UoRefuseProtocol::uoname },
    { "waterbasin", "Водный бассейн", &UoRefuseProtocol::waterbasin },
    { "formname", "Форма", &UoRefuseProtocol::formname },
    { "taxpayername", "Налогоплательщик", &UoRefuseProtocol::taxpayername },
    { "rnn", "РНН", &UoRefuseProtocol::rnn },
    { "taxperiod", "Налоговый период", &UoRefuseProtocol::taxperiod },
    { "authempl", "Рассмотрел", &UoRefuseProtocol::authempl },
    { "refusedate", "Дата рассмотрения", &UoRefuseProtocol::refusedate },
};

constexpr StringId kPreparingText = 780;

} // namespace

TfmUORefuse::TfmUORefuse(UoRefuseProtocol protocol, QString homeFolder, WindowPrompts prompts, bool withSaveAndSend,
    QWidget *parent)
    : QDialog(parent)
    , m_protocol(std::move(protocol))
    , m_home(std::move(homeFolder))
    , m_prompts(std::move(prompts))
{
    setObjectName(QStringLiteral("fmUORefuse"));
    setWindowTitle(QStringLiteral("Протокол рассмотрения формы налоговой отчетности"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    for (const ProtocolField &row : kFields) {
        // The member pointer picks the text to show; for example, &UoRefuseProtocol::rnn gives
        // m_protocol.rnn.
        auto *edit = new QLineEdit(m_protocol.*row.value, this);
        edit->setObjectName(QString::fromLatin1(row.attribute));
        edit->setReadOnly(true);
        // Puts the cursor at the start, so a long value shows its beginning rather than its end.
        edit->setCursorPosition(0);
        form->addRow(QString::fromUtf8(row.caption), edit);
    }
    layout->addLayout(form);
    // The row count is set up front from the items, so the loop below fills cells that already
    // exist. The five columns match the five header labels and the five cells built for each item.
    m_table = new QTableWidget(int(m_protocol.items.size()), 5, this);
    m_table->setObjectName(QStringLiteral("grItems"));
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->setHorizontalHeaderLabels({ QStringLiteral("Строка"), QStringLiteral("Код элемента"),
        QStringLiteral("Сумма налогоплательщика"), QStringLiteral("Сумма уполномоченного органа"),
        QStringLiteral("Разница") });
    for (int row = 0; row < m_protocol.items.size(); ++row) {
        const UoRefuseItem &item = m_protocol.items.at(row);
        const QStringList cells { item.row, item.elementCode, item.taxPayerSum, item.authAgencySum, item.differenceSum };
        for (int column = 0; column < cells.size(); ++column)
            m_table->setItem(row, column, new QTableWidgetItem(cells.at(column)));
    }
    m_table->resizeColumnsToContents();
    m_table->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(m_table, 1);

    auto *buttons = new QDialogButtonBox(this);
    m_print = buttons->addButton(GetStringOr(392, QStringLiteral("Печать")), QDialogButtonBox::ActionRole);
    m_print->setObjectName(QStringLiteral("btnPrint"));
    // Reviewing here only: the protocol is neither rejected nor cancelled from this window.
    if (withSaveAndSend) {
        // Save and send appear only when the caller asks for them, and they stay disabled.
        buttons->addButton(QStringLiteral("Сохранить"), QDialogButtonBox::ActionRole)->setEnabled(false);
        buttons->addButton(QStringLiteral("Отправить"), QDialogButtonBox::ActionRole)->setEnabled(false);
    }
    QPushButton *close = buttons->addButton(GetStringOr(283, QStringLiteral("Закрыть")), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("btnClose"));
    connect(m_print, &QPushButton::clicked, this, &TfmUORefuse::Print);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(720, 520);
}

QLineEdit *TfmUORefuse::field(const char *attribute) const
{
    // Looks the edit up by the object name set from kFields' attribute. A name that is not in
    // kFields gives null.
    return findChild<QLineEdit *>(QString::fromLatin1(attribute));
}

void TfmUORefuse::Print()
{
    try {
        TfrmWait *wait = ShowWait(GetStringOr(kPreparingText, QStringLiteral("Формирование отчета")) + QStringLiteral("..."));
        // The guard hides the wait window whether the report is built or an error is thrown while
        // building or previewing it.
        const auto hide = qScopeGuard([wait] { HideWait(wait); });
        const Report report = uoRefuseReport(m_protocol, m_home);
        m_prompts.preview(this, report, windowTitle());
    } catch (const OrvaError &error) {
        m_prompts.error(this, error.message());
    }
}

bool showUoRefuseProtocol(QWidget *parent, ConfirmCrypto &crypto, const QString &path, const QString &tempFolder,
    const QString &homeFolder, const WindowPrompts &prompts)
{
    UoRefuseProtocol protocol;
    try {
        protocol = UoRefuseProtocol::readSigned(crypto, path, tempFolder);
    } catch (const OrvaError &error) {
        // The log gets the detailed reason, while the user sees only the generic message.
        AddLogMessage(QStringLiteral("ReadRefuseData: ") + error.message(), {}, LogError);
        prompts.error(parent, QStringLiteral("Ошибка при открытии протокола!"));
        return false;
    }
    // The window lives on the stack until runDialog returns. The save and send buttons are left
    // out here.
    TfmUORefuse window(std::move(protocol), homeFolder, prompts, false, parent);
    prompts.runDialog(window);
    return true;
}

} // namespace orva
