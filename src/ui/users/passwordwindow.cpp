/*
 * Runs the password change dialog over a TPasswordChange, which does all the checking. The login
 * is shown read-only. OK passes the three password fields to apply and acts on the result. A
 * thrown error or an unchanged result shows its message in the red label and keeps the dialog
 * open, clearing and focusing the field the result names. Success shows a notice through the
 * prompts and closes.
 */
#include "ui/users/passwordwindow.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace orva {

namespace {

// Each password field masks its input.
QLineEdit *passwordField(QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setEchoMode(QLineEdit::Password);
    return edit;
}

} // namespace

Tf_Change_pwd::Tf_Change_pwd(TPasswordChange &change, WindowPrompts prompts, QWidget *parent)
    : QDialog(parent)
    , m_change(change)
    , m_prompts(std::move(prompts))
    , m_login(new QLineEdit(change.login(), this))
    , m_current(passwordField(this))
    , m_new(passwordField(this))
    , m_confirmation(passwordField(this))
    , m_message(new QLabel(this))
{
    setWindowTitle(GetStringOr(320, QStringLiteral("Смена пароля")));
    m_login->setReadOnly(true);
    // NoFocus takes the read-only login out of the Tab chain, so the cursor starts and stays in
    // the password fields.
    m_login->setFocusPolicy(Qt::NoFocus);
    m_message->setStyleSheet(QStringLiteral("color: #b00020"));
    m_message->setWordWrap(true);
    m_message->hide();

    auto *form = new QFormLayout;
    form->addRow(GetStringOr(160303, QStringLiteral("Пользователь:")), m_login);
    form->addRow(GetStringOr(160305, QStringLiteral("Текущий пароль:")), m_current);
    form->addRow(GetStringOr(160306, QStringLiteral("Новый пароль:")), m_new);
    form->addRow(GetStringOr(160307, QStringLiteral("Подтверждение:")), m_confirmation);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    buttons->button(QDialogButtonBox::Cancel)
        ->setText(GetStringOr(160212, QStringLiteral("Отмена")));
    connect(buttons, &QDialogButtonBox::accepted, this, &Tf_Change_pwd::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_message);
    layout->addWidget(buttons);
    setTabOrder(m_current, m_new);
    setTabOrder(m_new, m_confirmation);
    setTabOrder(m_confirmation, buttons);
    m_current->setFocus();
    setMinimumWidth(360);
}

void Tf_Change_pwd::accept()
{
    TPasswordChange::Result result;
    try {
        // The raw texts are passed without trimming, so spaces count as part of a password.
        result = m_change.apply(m_current->text(), m_new->text(), m_confirmation->text());
    } catch (const OrvaError &error) {
        m_message->setText(error.message());
        m_message->show();
        return;
    }
    const QString text = result.message();
    if (!result.changed) {
        m_message->setText(text);
        m_message->show();
        using F = TPasswordChange::Field;
        // Any focus value other than the three fields maps to nullptr: the message is shown and no
        // field is cleared.
        QLineEdit *field = result.focus == F::Current ? m_current
            : result.focus == F::New                  ? m_new
            : result.focus == F::Confirmation         ? m_confirmation
                                                      : nullptr;
        if (field) {
            // The named field is emptied so the user retypes it rather than editing a hidden
            // value.
            field->clear();
            field->setFocus();
        }
        return;
    }
    m_prompts.inform(this,
        text.isEmpty() ? GetStringOr(348, QStringLiteral("Пароль успешно изменен.")) : text,
        windowTitle());
    QDialog::accept();
}

} // namespace orva
