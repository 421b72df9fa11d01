/*
 * Builds three dialogs: a date-range prompt that refuses a start after the end, a proxy user-name
 * and password prompt, and a read-only release-notes viewer. The range dialog routes its only
 * button through its own accept override, which checks the order and then either reports through
 * the caller's callback or closes as accepted. The other two rely on standard button boxes, and
 * their owner reads the results through the accessors declared with them.
 */
#include "ui/mainwindow/syncdialogs.h"

#include "foundation/texts/resourcestr.h"

#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace orva {

namespace {

constexpr StringId kCancelText = 220;
constexpr StringId kReleaseNotesCaption = 75;

// Shared by both date fields: day.month.year display with a calendar popup, plus an object name so
// each field can be found by name.
QDateEdit *dateEdit(const QDate &date, const char *name, QWidget *parent)
{
    auto *edit = new QDateEdit(date, parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    edit->setCalendarPopup(true);
    return edit;
}

} // namespace

TfmSyncPeriod::TfmSyncPeriod(
    const QDate &from, const QDate &to, std::function<void(const QString &text)> showProblem, QWidget *parent)
    : QDialog(parent)
    , m_showProblem(std::move(showProblem))
    , m_from(dateEdit(from, "dtFrom", this))
    , m_to(dateEdit(to, "dtTo", this))
    , m_ok(new QPushButton(QStringLiteral("Ok"), this))
{
    setObjectName(QStringLiteral("fmSyncPeriod"));
    setWindowTitle(QStringLiteral("Синхронизация справочников"));
    auto *group = new QGroupBox(QStringLiteral("Введите период актуализации справочников"), this);
    group->setObjectName(QStringLiteral("gbPeriod"));
    auto *fields = new QFormLayout(group);
    auto *fromLabel = new QLabel(QStringLiteral("&C"), group);
    // The ampersand marks the mnemonic, and the buddy moves focus to the matching date field.
    fromLabel->setBuddy(m_from);
    auto *toLabel = new QLabel(QStringLiteral("&по"), group);
    toLabel->setBuddy(m_to);
    fields->addRow(fromLabel, m_from);
    fields->addRow(toLabel, m_to);
    m_ok->setObjectName(QStringLiteral("btnOk"));
    m_ok->setDefault(true);
    // The button is wired to the overriding accept, not QDialog::accept, so pressing OK always
    // runs the order check.
    connect(m_ok, &QPushButton::clicked, this, &TfmSyncPeriod::accept);
    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(m_ok, QDialogButtonBox::AcceptRole);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(buttons);
    // SetFixedSize pins the dialog to its layout's size hint so it cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    m_from->setFocus();
}

QDate TfmSyncPeriod::from() const
{
    return m_from->date();
}

QDate TfmSyncPeriod::to() const
{
    return m_to->date();
}

QString TfmSyncPeriod::orderProblem()
{
    return QStringLiteral("Дата \"C\", должна быть меньше или равна дате \"по\".");
}

void TfmSyncPeriod::accept()
{
    // Equal dates pass; only a strictly later start is refused. A null callback skips the message,
    // but the dialog still stays open with focus back on the start date.
    if (from() > to()) {
        if (m_showProblem)
            m_showProblem(orderProblem());
        m_from->setFocus();
        return;
    }
    QDialog::accept();
}

TfmProxyLogin::TfmProxyLogin(const QString &proxyName, QWidget *parent)
    : QDialog(parent)
    , m_user(new QLineEdit(this))
    , m_password(new QLineEdit(this))
{
    setObjectName(QStringLiteral("fmProxyLogin"));
    setWindowTitle(QStringLiteral("Подключение к ") + proxyName);
    m_user->setObjectName(QStringLiteral("edUser"));
    m_password->setObjectName(QStringLiteral("edPassword"));
    // Password echo mode hides the typed characters; the caller reads both values through the edit
    // accessors after the dialog closes.
    m_password->setEchoMode(QLineEdit::Password);
    auto *heading = new QLabel(QStringLiteral("Подключение к ") + proxyName, this);
    heading->setObjectName(QStringLiteral("laProxy"));
    auto *fields = new QFormLayout;
    auto *userLabel = new QLabel(QStringLiteral("&Имя пользователя"), this);
    userLabel->setBuddy(m_user);
    auto *passwordLabel = new QLabel(QStringLiteral("&Пароль"), this);
    passwordLabel->setBuddy(m_password);
    fields->addRow(userLabel, m_user);
    fields->addRow(passwordLabel, m_password);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("btnOk"));
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    // The cancel caption comes from the string table, with the built-in text used when the id is
    // missing.
    buttons->button(QDialogButtonBox::Cancel)->setText(GetStringOr(kCancelText, QStringLiteral("Отмена")));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("btnCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addLayout(fields);
    layout->addWidget(buttons);
    m_user->setMinimumWidth(220);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    m_user->setFocus();
}

TfmReleaseNotes::TfmReleaseNotes(const QString &text, QWidget *parent)
    : QDialog(parent)
    , m_text(new QPlainTextEdit(this))
{
    setObjectName(QStringLiteral("fmReleaseNotes"));
    setWindowTitle(GetStringOr(kReleaseNotesCaption, QStringLiteral("Новое в этой версии")));
    m_text->setObjectName(QStringLiteral("meNotes"));
    m_text->setReadOnly(true);
    m_text->setPlainText(text);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("Закрыть"));
    // A Close button has the reject role, so rejected, not accepted, is the signal that closes the
    // viewer.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
    layout->addWidget(buttons);
    resize(640, 480);
}

} // namespace orva
