/*
 * A modal window listing the notices whose advices can be requested, one row per notice from
 * warningRow under warningHeaders. Request asks the server for the advices of all listed notices
 * and accepts; Later rejects. Every way of closing passes through done. Once per window, done
 * moves the listed notices from New to Shown and saves the list if any changed, reporting a failed
 * save.
 */
#include "ui/notices/noticewarning.h"

#include "foundation/texts/resourcestr.h"
#include "inbox/remotenoticelist.h"
#include "ui/notices/noticereports.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace orva {

TfmNoticeWarning::TfmNoticeWarning(
    TRemoteNoticeList &list, QList<TNotice *> notices, WindowPrompts prompts, QWidget *parent)
    : QDialog(parent)
    , m_list(list)
    , m_notices(std::move(notices))
    , m_prompts(std::move(prompts))
{
    setObjectName(QStringLiteral("fmNoticeWarning"));
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("laText"));
    m_text->setWordWrap(true);
    layout->addWidget(m_text);
    m_grid = new QTreeWidget(this);
    m_grid->setObjectName(QStringLiteral("lvNotices"));
    m_grid->setRootIsDecorated(false);
    m_grid->setColumnCount(4);
    m_grid->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Rows are filled only here, from the notices passed in. retranslate replaces only headers and
    // captions, so row text is not rebuilt on a language change.
    for (const TNotice *notice : std::as_const(m_notices))
        new QTreeWidgetItem(m_grid, noticetexts::warningRow(*notice));
    layout->addWidget(m_grid);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_request = new QPushButton(this);
    m_request->setObjectName(QStringLiteral("btnRequest"));
    m_later = new QPushButton(this);
    m_later->setObjectName(QStringLiteral("btnLater"));
    m_later->setDefault(true);
    buttons->addWidget(m_request);
    buttons->addWidget(m_later);
    layout->addLayout(buttons);
    connect(m_request, &QPushButton::clicked, this, &TfmNoticeWarning::requestCommand);
    connect(m_later, &QPushButton::clicked, this, &QDialog::reject);
    setMinimumSize(720, 280);
    retranslate();
}

void TfmNoticeWarning::retranslate()
{
    setWindowTitle(GetStringOr(162000, QStringLiteral("Извещение")));
    m_text->setText(GetStringOr(162001,
                        QStringLiteral("Внимание. Вам необходимо получить электронное уведомление для "
                                       "самостоятельного исправления "))
        + GetStringOr(162002, QStringLiteral("выявленных камеральным контролем нарушений налоговой отчетности:")));
    m_grid->setHeaderLabels(noticetexts::warningHeaders());
    m_request->setText(GetStringOr(162007, QStringLiteral("Запросить уведомление")));
    m_later->setText(GetStringOr(162008, QStringLiteral("Позже")));
}

void TfmNoticeWarning::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QDialog::changeEvent(event);
}

void TfmNoticeWarning::requestCommand()
{
    TSendResult result;
    // The dialog is accepted even when the request fails. The error is shown first, and done still
    // marks the notices as shown.
    if (!m_list.GetNoticeToServer(m_notices, result))
        m_prompts.error(this, result.Message);
    accept();
}

void TfmNoticeWarning::done(int result)
{
    // The flag limits the state change and save to one run even if done is called again. Only
    // notices still in New change; those already Shown or holding an advice keep their state.
    if (!m_closed) {
        m_closed = true;
        bool changed = false;
        for (TNotice *notice : std::as_const(m_notices)) {
            if (notice->state == noticestate::New) {
                notice->state = noticestate::Shown;
                changed = true;
            }
        }
        if (changed && !m_list.Save())
            m_prompts.error(this, m_list.lastError());
    }
    QDialog::done(result);
}

} // namespace orva
