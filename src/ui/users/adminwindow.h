#pragma once
// The administrator's window over TUserAdministration: the users with their rights, New,
// Edit, Delete, Apply, Cancel and Close.

#include "ui/prompts/windowprompts.h"
#include "users/useradmin.h"

#include <QDialog>

#include <functional>
#include <memory>

class QPushButton;
class QTableWidget;

namespace orva {

class TfUsers : public QDialog
{
    Q_OBJECT

public:
    // Opens the user window modally for the editor; the default shows a TfUser.
    using EditUser = std::function<void(QWidget *parent, TUserEditor &editor)>;

    TfUsers(TManagerUser &inUse, QString currentLogin, WindowPrompts prompts = WindowPrompts::standard(),
        QWidget *parent = nullptr);
    ~TfUsers() override;

    void setEditUser(EditUser editUser) { m_editUser = std::move(editUser); }

    QTableWidget *grid() const { return m_grid; }
    QPushButton *button(const QString &name) const;
    TUserAdministration &administration() { return *m_administration; }

    void newUser();
    void editUser();
    void deleteUser();
    void apply();
    void cancelChanges();

protected:
    void reject() override;

private:
    void fillGrid();
    void updateButtons();
    QString selectedId() const;
    // Asks about unsaved changes; false keeps the window open.
    bool mayClose();

    std::unique_ptr<TUserAdministration> m_administration;
    QString m_currentLogin;
    WindowPrompts m_prompts;
    EditUser m_editUser;
    QTableWidget *m_grid;
    QPushButton *m_new;
    QPushButton *m_edit;
    QPushButton *m_delete;
    QPushButton *m_apply;
    QPushButton *m_cancel;
    QPushButton *m_close;
};

} // namespace orva
