/*
 * Lets an administrator edit the user list. TUserAdministration keeps a second TManagerUser,
 * loaded from the default profile, beside the list in use. It lists, deletes and edits entries
 * there; apply saves that copy and reloads the list in use, and cancel reloads the copy.
 * TUserEditor edits one entry by index: initial fills the form, validate returns the first failing
 * check, store writes the form into the edited list (adding the user first when new) and marks it
 * modified, and abandon removes a user that this editor added. Passwords are stored only as
 * hashes.
 */
#include "users/useradmin.h"

#include "foundation/guid.h"
#include "foundation/logging/logging.h"
#include "users/password.h"
#include "foundation/taxpayernumber.h"
#include "users/userstartup.h"

#include <QDir>

namespace orva {

namespace {

constexpr StringId kRnnEmptyText = 295;
constexpr StringId kInvalidRnnText = 105;
constexpr StringId kFullNameEmptyText = 297;
constexpr StringId kPasswordEmptyText = 298;

// Returns the catalogue entry, or a right with no description when the type is not listed, so
// setRight always gets a description.
TUserRight rightOf(const TManagerUser &list, const char *type)
{
    const QString name = QString::fromLatin1(type);
    const TUserRight *right = list.rightsCatalogue().find(name);
    return right ? *right : TUserRight { name, {}, false };
}

} // namespace

TUserAdministration::TUserAdministration(TManagerUser &inUse)
    : m_inUse(inUse)
    , m_edited(inUse.defaultProfilePath(), inUse.rightsPath())
{
    // The list in use is saved before reload loads the edited copy from the default profile path.
    m_inUse.Save();
    reload();
}

void TUserAdministration::reload()
{
    // The path is reset on every reload, so a cancel always rereads the default profile.
    m_edited.setProfilePath(m_edited.defaultProfilePath());
    m_edited.Load();
    m_modified = false;
}

QList<TUserAdministration::Row> TUserAdministration::rows() const
{
    QList<Row> rows;
    for (const TUserInfo &user : m_edited.users()) {
        // The last value is true for every user except the administrator, which is the same test
        // removeUser uses to refuse.
        rows.append({ user.id, user.login, user.fullName, user.rnn,
            user.hasRight(QString::fromLatin1(kRightEnterForms)),
            user.hasRight(QString::fromLatin1(kRightDeleteArchive)),
            user.hasRight(QString::fromLatin1(kRightSend)), !user.isAdmin() });
    }
    return rows;
}

QString TUserAdministration::deleteQuestion(const QString &id) const
{
    const int index = m_edited.IndexOfId(id);
    // An unknown id gives an empty question.
    if (index < 0)
        return {};
    const TUserInfo &user = m_edited.at(index);
    return GetStringOr(kDeleteUserText, QStringLiteral("Удалить пользователя"))
        + QStringLiteral("\r\n") + user.fullName + QLatin1Char(' ')
        + GetStringOr(kWithLoginText, QStringLiteral("с логином")) + QLatin1Char(' ') + user.login
        + QLatin1Char('?');
}

bool TUserAdministration::removeUser(const QString &id)
{
    const int index = m_edited.IndexOfId(id);
    // An unknown id or the administrator gives false and leaves the list unchanged.
    if (index < 0 || m_edited.at(index).isAdmin())
        return false;
    m_edited.removeAt(index);
    m_modified = true;
    return true;
}

void TUserAdministration::apply()
{
    m_edited.Save();
    const TUserInfo *current = m_inUse.CurrentUser();
    const QString currentId = current ? current->id : QString();
    // Availability is not stored: keep what the start-up decided.
    QStringList available;
    // Availability is collected by id because Load rebuilds the entries. Users new to the list
    // stay unavailable.
    for (const TUserInfo &user : m_inUse.users()) {
        if (user.available)
            available << user.id;
    }
    m_inUse.Load();
    for (int i = 0; i < m_inUse.count(); ++i)
        m_inUse.at(i).available = available.contains(m_inUse.at(i).id);
    // The current user is found again by id; a user who was deleted leaves no user current.
    m_inUse.setCurrentIndex(currentId.isEmpty() ? -1 : m_inUse.IndexOfId(currentId));
    m_modified = false;
}

void TUserAdministration::cancel()
{
    reload();
}

TUserEditor::TUserEditor(TUserAdministration &administration, int index, QString currentLogin,
    std::function<std::optional<QString>()> signingKeySubject)
    : m_administration(administration)
    , m_index(index)
    , m_currentLogin(std::move(currentLogin))
    , m_signingKeySubject(std::move(signingKeySubject))
{
}

TUserEditor::Form TUserEditor::initial() const
{
    if (isNew())
        return {};
    const TUserInfo &user = m_administration.list().at(m_index);
    // The password field starts empty. store keeps the stored hash unless a new password is typed.
    return { user.rnn, user.fullName, user.login, QString(),
        user.hasRight(QString::fromLatin1(kRightEnterForms)),
        user.hasRight(QString::fromLatin1(kRightDeleteArchive)),
        user.hasRight(QString::fromLatin1(kRightSend)) };
}

TUserEditor::Check TUserEditor::validate(const Form &form) const
{
    if (form.rnn.isEmpty())
        return { GetStringOr(kRnnEmptyText, QStringLiteral("Не указан РНН.")), Field::Rnn };
    if (!IsValidTaxpayerNumber(form.rnn)) {
        return { GetStringOr(kInvalidRnnText, QStringLiteral("Неверный РНН: ")) + form.rnn,
            Field::Rnn };
    }
    // The order of checks matters. An empty login is reported before the name, while a taken or
    // bad login is reported only after the name and password pass.
    const LoginProblem loginProblem = m_administration.list().checkLogin(form.login, m_index);
    if (loginProblem == LoginProblem::Empty)
        return { loginProblemText(loginProblem, form.login), Field::Login };
    if (form.fullName.trimmed().isEmpty()) {
        return { GetStringOr(
                     kFullNameEmptyText, QStringLiteral("Не указаны фамилия, имя, отчество.")),
            Field::FullName };
    }
    if (isNew() && form.password.isEmpty())
        return { GetStringOr(kPasswordEmptyText, QStringLiteral("Не указан пароль.")),
            Field::Password };
    if (loginProblem != LoginProblem::None)
        return { loginProblemText(loginProblem, form.login), Field::Login };
    // The key check is skipped for the administrator login or when no callback is given. No key
    // gives an empty number, which differs from the RNN already checked above.
    if (m_currentLogin != QLatin1String(kAdminLogin) && m_signingKeySubject) {
        const std::optional<QString> subject = m_signingKeySubject();
        const QString keyRnn = subject ? keyTaxpayerNumber(*subject) : QString();
        if (keyRnn != form.rnn) {
            AddLogMessage(QStringLiteral("Указанный РНН не совпадает с РНН в название ключа (в "
                                         "TfUsers.CheckedRNN) (Ожидался: %1; Записан: %2)")
                              .arg(form.rnn, keyRnn),
                {}, LogError);
            return { GetStringOr(kKeyRnnMismatchText,
                         QStringLiteral("Указанный РНН не совпадает с РНН в названии ключа.")),
                Field::Rnn };
        }
    }
    return {};
}

int TUserEditor::store(const Form &form)
{
    TManagerUser &list = m_administration.list();
    // A new user gets a fresh id. m_index then refers to the added entry, and m_added lets abandon
    // undo the addition.
    if (isNew()) {
        TUserInfo user;
        user.id = newGuidText();
        user.login = form.login;
        m_index = list.addUser(std::move(user));
        m_added = true;
    }
    TUserInfo &user = list.at(m_index);
    user.login = form.login;
    user.fullName = form.fullName.trimmed();
    user.rnn = form.rnn;
    // An empty password keeps the existing value, which may still be the older reversible text.
    if (!form.password.isEmpty())
        user.password = Password::hash(form.password);
    // All three rights are set on every store, so clearing a box takes the right away.
    user.setRight(QString::fromLatin1(kRightEnterForms),
        rightOf(list, kRightEnterForms).description, form.enterForms);
    user.setRight(QString::fromLatin1(kRightDeleteArchive),
        rightOf(list, kRightDeleteArchive).description, form.deleteArchive);
    user.setRight(
        QString::fromLatin1(kRightSend), rightOf(list, kRightSend).description, form.send);
    m_administration.setModified();
    return m_index;
}

QString TUserEditor::exportTo(const QString &folder)
{
    const TUserInfo &user = m_administration.list().at(m_index);
    // For the login "clerk" the file is "<folder>/clerk_profile.xml".
    const QString path = QDir(folder).filePath(user.login + QStringLiteral("_profile.xml"));
    ExportUserProfile(user, path);
    m_administration.setModified();
    return path;
}

void TUserEditor::abandon()
{
    // Only an addition made by this editor is undone. Changes to existing entries stay in the
    // edited list until cancel reloads it.
    if (m_added) {
        m_administration.list().removeAt(m_index);
        m_index = -1;
        m_added = false;
    }
}

} // namespace orva
