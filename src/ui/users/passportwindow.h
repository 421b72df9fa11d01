#pragma once
// The window "Реквизиты налогоплательщика" and the requisites wizard "Заполнение реквизитов"
// over the registration data panel.

#include "ui/users/registrationpanel.h"

#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace orva {

class FormSelectionPanel;
class TManagerUser;
class TStore;

class TfmPassport : public QDialog
{
    Q_OBJECT

public:
    // Edits the current user of `users`; `saved` runs after the profile was saved (the open
    // document refreshes its passport fields).
    TfmPassport(TManagerUser &users, const TStore &store, std::function<void()> saved = {},
        QWidget *parent = nullptr);

    RegistrationPanel *panel() const { return m_panel; }
    void accept() override;

private:
    TManagerUser &m_users;
    std::function<void()> m_saved;
    RegistrationPanel *m_panel;
};

class TfmWisard : public QDialog
{
    Q_OBJECT

public:
    TfmWisard(TManagerUser &users, TStore &store, QWidget *parent = nullptr);

    RegistrationPanel *panel() const { return m_panel; }
    // Page 2: the form selection, as in its own window.
    FormSelectionPanel *formPanel() const { return m_forms; }
    QPushButton *backButton() const { return m_back; }
    QPushButton *okButton() const { return m_ok; }
    int page() const;

    void accept() override;
    void back();

private:
    TManagerUser &m_users;
    TStore &m_store;
    QStackedWidget *m_pages;
    RegistrationPanel *m_panel;
    FormSelectionPanel *m_forms;
    bool m_catalogueRead = false;
    QPushButton *m_back;
    QPushButton *m_ok;
    QLabel *m_message;
};

} // namespace orva
