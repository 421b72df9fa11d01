/*
 * Maps one user's fields to the editor's form and back. The constructor fills the widgets from the
 * editor's initial form. On accept, the user confirms, the editor validates the form and stores
 * it, a folder is chosen, and the profile is exported there. The editor owns the rules and the
 * saving; the dialog shows a refusal or an OrvaError in the red message label and focuses the
 * field at fault. The dialog closes as accepted only after the export has given a path.
 */
#include "ui/users/userwindow.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace orva {

TfUser::TfUser(TUserEditor &editor, WindowPrompts prompts, QWidget *parent)
    : QDialog(parent)
    , m_editor(editor)
    , m_prompts(std::move(prompts))
    , m_rnn(new QLineEdit(this))
    , m_fullName(new QLineEdit(this))
    , m_login(new QLineEdit(this))
    , m_password(new QLineEdit(this))
    , m_rights { new QCheckBox(GetStringOr(160317, QStringLiteral("Ввод ФНО")), this),
        new QCheckBox(
            GetStringOr(160320, QStringLiteral("Удаление и архивирование документов")), this),
        new QCheckBox(GetStringOr(160321, QStringLiteral("Отправка ФНО")), this) }
    , m_message(new QLabel(this))
{
    setWindowTitle(editor.isNew() ? GetStringOr(160322, QStringLiteral("Новый пользователь"))
                                  : GetStringOr(160301, QStringLiteral("Пользователь")));
    // Digits only, also for pasted text.
    m_rnn->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,12}")), m_rnn));
    m_rnn->setMaxLength(12);
    m_login->setMaxLength(kMaxLoginLength);
    m_password->setEchoMode(QLineEdit::Password);
    // Only an existing user gets the placeholder, since a new user has no stored password to keep.
    if (!editor.isNew())
        m_password->setPlaceholderText(GetStringOr(160323, QStringLiteral("не меняется")));
    m_message->setStyleSheet(QStringLiteral("color: #b00020"));
    m_message->setWordWrap(true);
    // Hidden until validation or storing fails; accept sets the text and shows it.
    m_message->hide();

    auto *form = new QFormLayout;
    form->addRow(GetStringOr(160324, QStringLiteral("РНН:")), m_rnn);
    form->addRow(GetStringOr(160325, QStringLiteral("Фамилия, имя, отчество:")), m_fullName);
    form->addRow(GetStringOr(160326, QStringLiteral("Логин:")), m_login);
    form->addRow(GetStringOr(160304, QStringLiteral("Пароль:")), m_password);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    buttons->button(QDialogButtonBox::Cancel)
        ->setText(GetStringOr(160212, QStringLiteral("Отмена")));
    // OK goes through the overridden accept, so the dialog closes only when that method reaches
    // QDialog::accept.
    connect(buttons, &QDialogButtonBox::accepted, this, &TfUser::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    for (QCheckBox *box : m_rights)
        layout->addWidget(box);
    layout->addWidget(m_message);
    layout->addWidget(buttons);
    // Tab order runs down the form, then through the three rights, then to the buttons.
    setTabOrder(m_rnn, m_fullName);
    setTabOrder(m_fullName, m_login);
    setTabOrder(m_login, m_password);
    setTabOrder(m_password, m_rights[0]);
    setTabOrder(m_rights[0], m_rights[1]);
    setTabOrder(m_rights[1], m_rights[2]);
    setTabOrder(m_rights[2], buttons);
    // Filled once every widget exists, then focus goes to the registration number as the first
    // field.
    showForm(editor.initial());
    m_rnn->setFocus();
    setMinimumWidth(420);
}

TUserEditor::Form TfUser::form() const
{
    // The rights map by index: 0 enter forms, 1 delete and archive, 2 send, the same order
    // showForm uses.
    return { m_rnn->text(), m_fullName->text(), m_login->text(), m_password->text(),
        m_rights[0]->isChecked(), m_rights[1]->isChecked(), m_rights[2]->isChecked() };
}

void TfUser::showForm(const TUserEditor::Form &form)
{
    m_rnn->setText(form.rnn);
    m_fullName->setText(form.fullName);
    m_login->setText(form.login);
    m_password->setText(form.password);
    m_rights[0]->setChecked(form.enterForms);
    m_rights[1]->setChecked(form.deleteArchive);
    m_rights[2]->setChecked(form.send);
}

void TfUser::accept()
{
    // Anything but OK on the confirmation leaves the dialog open with nothing changed.
    if (m_prompts.ask(this,
            GetStringOr(kSaveUserQuestionText, QStringLiteral("Сохранить данные пользователя?")),
            windowTitle(), QMessageBox::Ok | QMessageBox::Cancel)
        != QMessageBox::Ok) {
        return;
    }
    // Validation runs before anything is stored; a failing check leaves the editor untouched.
    const TUserEditor::Check check = m_editor.validate(form());
    if (!check.ok()) {
        m_message->setText(check.message);
        m_message->show();
        using F = TUserEditor::Field;
        // Any field other than the registration number, full name or login focuses the password
        // box.
        QLineEdit *field = check.field == F::Rnn ? m_rnn
            : check.field == F::FullName         ? m_fullName
            : check.field == F::Login            ? m_login
                                                 : m_password;
        field->setFocus();
        return;
    }
    // An OrvaError from storing, choosing the folder or exporting is shown in the message label
    // and keeps the dialog open.
    try {
        m_editor.store(form());
        const QString folder = m_prompts.chooseFolder(
            this, GetStringOr(160327, QStringLiteral("Укажите путь для сохранения профайла")));
        // An empty folder means none was chosen: abandon is called on the editor after the store,
        // and the dialog stays open.
        if (folder.isEmpty()) {
            m_editor.abandon();
            m_prompts.inform(this,
                GetStringOr(kNoExportFolderText,
                    QStringLiteral("Папка для сохранения профайла не выбрана.")),
                windowTitle());
            return;
        }
        const QString path = m_editor.exportTo(folder);
        // The widgets are cleared with an empty form once the file is written, before its path is
        // shown.
        showForm({});
        m_prompts.inform(this,
            GetStringOr(
                kProfileExportedText, QStringLiteral("Профайл пользователя сохранен в файл "))
                + QDir::toNativeSeparators(path),
            windowTitle());
    } catch (const OrvaError &error) {
        m_message->setText(error.message());
        m_message->show();
        return;
    }
    QDialog::accept();
}

} // namespace orva
