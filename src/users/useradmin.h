#pragma once
// The administrator's user management, without widgets: a second user list edited apart from
// the one in use, applied or discarded as a whole, and the user window's checks and storing.

#include "foundation/texts/resourcestr.h"
#include "users/manageruser.h"

#include <QString>

#include <functional>
#include <optional>

namespace orva {

constexpr StringId kUserNotFoundText = 276;
constexpr StringId kNoUserSelectedText = 277;
constexpr StringId kDeleteUserText = 278;
constexpr StringId kWithLoginText = 341;
constexpr StringId kSaveChangesText = 315;
constexpr StringId kSaveUserQuestionText = 300;
constexpr StringId kProfileExportedText = 301;
constexpr StringId kNoExportFolderText = 762;

class TUserAdministration
{
public:
    // One grid row; passwords are never shown.
    struct Row
    {
        QString id;
        QString login;
        QString fullName;
        QString rnn;
        bool enterForms = false;
        bool deleteArchive = false;
        bool send = false;
        bool editable = false; // false for "admin"
    };

    // Saves `inUse` and reads the home's profile into a second list that all editing works on.
    explicit TUserAdministration(TManagerUser &inUse);

    QList<Row> rows() const;
    TManagerUser &list() { return m_edited; }
    const TManagerUser &list() const { return m_edited; }
    bool isModified() const { return m_modified; }
    void setModified() { m_modified = true; }

    // "Удалить пользователя" + CR LF + full name + " с логином " + login + "?"; empty when the
    // id is not in the list.
    QString deleteQuestion(const QString &id) const;
    // Removes the user (not "admin"); false when it is not there or may not be removed.
    bool removeUser(const QString &id);

    // Writes the edited list and reloads the list in use (the current user stays current).
    void apply();
    // Drops every change by reading the file again.
    void cancel();

private:
    void reload();

    TManagerUser &m_inUse;
    TManagerUser m_edited;
    bool m_modified = false;
};

// The user window: new user (index -1) or one of the administration list.
class TUserEditor
{
public:
    struct Form
    {
        QString rnn;
        QString fullName;
        QString login;
        QString password; // empty when editing: the stored password stays
        bool enterForms = false;
        bool deleteArchive = false;
        bool send = false;
    };

    enum class Field { None, Rnn, FullName, Login, Password };

    struct Check
    {
        QString message;
        Field field = Field::None;
        bool ok() const { return message.isEmpty(); }
    };

    // `signingKeySubject` is asked only when the user working the window is not "admin".
    TUserEditor(TUserAdministration &administration, int index, QString currentLogin,
        std::function<std::optional<QString>()> signingKeySubject = {});

    bool isNew() const { return m_index < 0; }
    // The fields the window opens with (the password always empty).
    Form initial() const;
    Check validate(const Form &form) const;
    // Stores a validated form into the administration list and answers the user's index. A new
    // user gets a fresh GUID.
    int store(const Form &form);
    // After store: writes folder/<login>_profile.xml and marks the list modified; answers the path.
    QString exportTo(const QString &folder);
    // No folder was chosen: a user added by store is removed again.
    void abandon();

private:
    TUserAdministration &m_administration;
    int m_index;
    bool m_added = false;
    QString m_currentLogin;
    std::function<std::optional<QString>()> m_signingKeySubject;
};

} // namespace orva
