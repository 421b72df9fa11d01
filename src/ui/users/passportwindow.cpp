/*
 * Two dialogs edit the current user's registration data through a RegistrationPanel and save it
 * with TManagerUser. TfmPassport validates the panel, writes the form into the current user and
 * saves. If the save throws, it restores the user's earlier copy and shows the error; if it
 * succeeds, it runs the saved callback and closes. TfmWisard stacks two pages, the panel first and
 * the form selection tree second. Its OK validates and moves to page two, then stores the
 * registration, sets autoCalc, saves the selection when the catalogue was read, and saves the
 * users, rolling back the same way on an error. Both dereference CurrentUser() in the constructor
 * and in accept, so a current user must exist.
 */
#include "ui/users/passportwindow.h"

#include "foundation/textnum.h"
#include "repository/store.h"
#include "ui/formselection/formselectionpanel.h"
#include "users/manageruser.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QTreeWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace orva {

TfmPassport::TfmPassport(
    TManagerUser &users, const TStore &store, std::function<void()> saved, QWidget *parent)
    : QDialog(parent)
    , m_users(users)
    , m_saved(std::move(saved))
    , m_panel(new RegistrationPanel(*users.CurrentUser(), this))
{
    setWindowTitle(
        GetStringOr(kPassportWindowCaption, QStringLiteral("Реквизиты налогоплательщика")));
    m_panel->setChooseCommittee(RegistrationPanel::committeesOf(store));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    buttons->button(QDialogButtonBox::Cancel)
        ->setText(GetStringOr(160212, QStringLiteral("Отмена")));
    connect(buttons, &QDialogButtonBox::accepted, this, &TfmPassport::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_panel);
    layout->addWidget(buttons);
    setMinimumWidth(640);
}

void TfmPassport::accept()
{
    // validate shows its own message and focuses the faulty field; returning here keeps the dialog
    // open.
    if (!m_panel->validate(Clock::current().today()))
        return;
    TUserInfo &user = *m_users.CurrentUser();
    // A copy is taken before storeRegistration changes the user, so a failed Save can put the user
    // back as it was.
    const TUserInfo before = user;
    storeRegistration(user, m_panel->form());
    try {
        m_users.Save();
    } catch (const OrvaError &error) {
        user = before;
        m_panel->messageLabel()->setText(error.message());
        m_panel->messageLabel()->show();
        return;
    }
    // The callback runs only after a successful save and before the dialog closes.
    if (m_saved)
        m_saved();
    QDialog::accept();
}

TfmWisard::TfmWisard(TManagerUser &users, TStore &store, QWidget *parent)
    : QDialog(parent)
    , m_users(users)
    , m_store(store)
    , m_pages(new QStackedWidget(this))
    , m_panel(new RegistrationPanel(*users.CurrentUser(), this))
    , m_back(new QPushButton(GetStringOr(160102, QStringLiteral("Назад")), this))
    , m_ok(new QPushButton(QStringLiteral("OK"), this))
    , m_message(new QLabel(this))
{
    setWindowTitle(GetStringOr(160308, QStringLiteral("Заполнение реквизитов")));
    m_panel->setChooseCommittee(RegistrationPanel::committeesOf(store));
    // The wizard starts on the legal entity, the most common reporter.
    if (users.CurrentUser()->ptype.isEmpty())
        m_panel->kindBox()->setCurrentIndex(1);

    auto *formsPage = new QWidget(this);
    auto *formsLayout = new QVBoxLayout(formsPage);
    formsLayout->addWidget(new QLabel(
        GetStringOr(160309, QStringLiteral("Отметьте формы, которые вы сдаёте:")), formsPage));
    // The same tree as the form selection window; a catalogue that cannot be read leaves it
    // empty, says why, and is then not written.
    FormSelection selection { TDocList {} };
    try {
        selection = FormSelection::read(store);
        // Reached only when read returns; accept saves the selection only when this flag is set.
        m_catalogueRead = true;
    } catch (const OrvaError &error) {
        m_message->setText(error.message());
    }
    m_forms = new FormSelectionPanel(std::move(selection), formsPage);
    formsLayout->addWidget(m_forms);
    m_pages->addWidget(m_panel);
    m_pages->addWidget(formsPage);

    auto *cancel = new QPushButton(GetStringOr(160212, QStringLiteral("Отмена")), this);
    // Back is disabled on the first page and enabled only once OK has moved to the second.
    m_back->setEnabled(false);
    m_back->setAutoDefault(false);
    cancel->setAutoDefault(false);
    // OK is the only default button, so Enter means Next on page 0 and Finish on page 1; Back and
    // Cancel never take Enter.
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &TfmWisard::accept);
    connect(m_back, &QPushButton::clicked, this, &TfmWisard::back);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_message->setStyleSheet(QStringLiteral("color: #b00020"));
    m_message->setWordWrap(true);
    // Visible only when the catalogue read failed and left text in the label.
    m_message->setVisible(!m_message->text().isEmpty());

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_back);
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_pages);
    layout->addWidget(m_message);
    layout->addLayout(buttons);
    setMinimumWidth(640);
}

int TfmWisard::page() const
{
    return m_pages->currentIndex();
}

void TfmWisard::back()
{
    // Back always returns to page 0. The panel's widgets keep their values, so nothing is lost.
    m_pages->setCurrentIndex(0);
    m_back->setEnabled(false);
}

void TfmWisard::accept()
{
    // On page 0, OK acts as Next: nothing is saved yet.
    if (page() == 0) {
        if (!m_panel->validate(Clock::current().today()))
            return;
        m_pages->setCurrentIndex(1);
        m_back->setEnabled(true);
        m_forms->tree()->setFocus();
        return;
    }
    TUserInfo &user = *m_users.CurrentUser();
    const TUserInfo before = user;
    storeRegistration(user, m_panel->form());
    // Only the wizard sets autoCalc to "1"; on an error it is rolled back with the rest of the
    // user.
    user.autoCalc = QStringLiteral("1");
    try {
        // The form selection is saved before the users. An error from either restores the user and
        // keeps the wizard open on page 1 with the message.
        if (m_catalogueRead)
            m_forms->selection().save(m_store);
        m_users.Save();
    } catch (const OrvaError &error) {
        user = before;
        m_message->setText(error.message());
        m_message->show();
        return;
    }
    QDialog::accept();
}

} // namespace orva
