/*
 * Requests the advice for one notice, given the taxpayer's number and the 18-character notice
 * number. The dialog is built once; retranslate sets its captions and runs again on each language
 * change. okCommand checks the fields in order, then looks the number up in the list. For a known
 * notice, confirmRepeatedRequest asks before requesting an advice that was already received. The
 * request is then sent through the list, and the dialog closes only after it succeeds.
 */
#include "ui/notices/noticerequest.h"

#include "foundation/texts/resourcestr.h"
#include "inbox/remotenoticelist.h"

#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace orva {

// Only the two states that already carry an advice trigger a question; any other state allows the
// request silently. The electronic case quotes the advice date, while the media case quotes the
// date the notice was saved to media.
bool confirmRepeatedRequest(const TNotice &notice, const WindowPrompts &prompts, QWidget *parent)
{
    if (notice.state == noticestate::AdviceReceived)
        return prompts.confirmed(parent,
            GetStringOr(984, QStringLiteral("Уведомление уже получено в электронном виде %s. Запросить повторно?"),
                { notice.advice_date }));
    if (notice.state == noticestate::AdviceFromMedia)
        return prompts.confirmed(parent,
            GetStringOr(985, QStringLiteral("Уведомление уже получено с магнитного носителя %s. Запросить повторно?"),
                { notice.floppySavedDate() }));
    return true;
}

TfmNoticeRequest::TfmNoticeRequest(TRemoteNoticeList &list, WindowPrompts prompts, QWidget *parent)
    : QDialog(parent)
    , m_list(list)
    , m_prompts(std::move(prompts))
{
    setObjectName(QStringLiteral("fmNoticeRequest"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    m_rnnLabel = new QLabel(this);
    m_numberLabel = new QLabel(this);
    // The taxpayer field starts with the list's own number and accepts digits only, at most 12.
    m_rnn = new QLineEdit(list.rnn(), this);
    m_rnn->setObjectName(QStringLiteral("edRNN"));
    m_rnn->setMaxLength(12);
    m_rnn->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,12}")), m_rnn));
    m_number = new QLineEdit(this);
    m_number->setObjectName(QStringLiteral("edNumber"));
    m_number->setMaxLength(18);
    m_rnnLabel->setBuddy(m_rnn);
    m_numberLabel->setBuddy(m_number);
    form->addRow(m_rnnLabel, m_rnn);
    form->addRow(m_numberLabel, m_number);
    layout->addLayout(form);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_ok = new QPushButton(this);
    m_ok->setObjectName(QStringLiteral("btnOK"));
    m_ok->setDefault(true);
    m_cancel = new QPushButton(this);
    m_cancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    layout->addLayout(buttons);
    connect(m_ok, &QPushButton::clicked, this, &TfmNoticeRequest::okCommand);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Focus starts on the notice number, the field that is never prefilled.
    m_number->setFocus();
    retranslate();
}

void TfmNoticeRequest::retranslate()
{
    setWindowTitle(GetStringOr(162025, QStringLiteral("Запрос уведомления")));
    m_rnnLabel->setText(GetStringOr(162026, QStringLiteral("РНН налогоплательщика")));
    m_numberLabel->setText(GetStringOr(162027, QStringLiteral("Номер извещения")));
    m_ok->setText(GetStringOr(162007, QStringLiteral("Запросить уведомление")));
    m_cancel->setText(GetStringOr(220, QStringLiteral("Отмена")));
}

void TfmNoticeRequest::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QDialog::changeEvent(event);
}

void TfmNoticeRequest::okCommand()
{
    // Both values are trimmed before any check, so a field of blanks counts as empty.
    const QString rnn = m_rnn->text().trimmed();
    const QString number = m_number->text().trimmed();
    if (rnn.isEmpty()) {
        m_prompts.error(this, GetStringOr(1119, QStringLiteral("Не указан РНН налогоплательщика.")));
        m_rnn->setFocus();
        return;
    }
    if (number.isEmpty()) {
        m_prompts.error(this, GetStringOr(1777, QStringLiteral("Не указан номер уведомления.")));
        m_number->setFocus();
        return;
    }
    // After trimming, the number must be exactly 18 characters. Any other length, such as 17,
    // shows text 1659 filled with text 1449 and keeps the dialog open.
    if (number.size() != 18) {
        m_prompts.error(this,
            GetStringOr(1659, QStringLiteral("Не полностью заполнена строка %s."),
                { GetStringOr(1449, QStringLiteral("«Номер уведомления» (требуется 18 символов)")) }));
        m_number->setFocus();
        return;
    }
    // A number not yet in the list goes straight to the request. If the user declines the repeat
    // question, the dialog stays open.
    if (const TNotice *known = m_list.FindByRegnum(number)) {
        if (!confirmRepeatedRequest(*known, m_prompts, this))
            return;
    }
    TSendResult result;
    // On failure the list's message is shown and the dialog stays open for another try. Only
    // success informs the user and accepts.
    if (!m_list.GetNoticeByNumber(rnn, number, result)) {
        m_prompts.error(this, result.Message);
        return;
    }
    m_prompts.inform(this, GetStringOr(989, QStringLiteral("Запрос уведомления отправлен.")));
    accept();
}

} // namespace orva
