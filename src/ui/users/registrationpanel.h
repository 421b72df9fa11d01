#pragma once
// The data entry panel of the taxpayer's registration data, shared by the window "Реквизиты
// налогоплательщика" and the requisites wizard; and the tax committee list it opens.

#include "users/passport.h"

#include <QDialog>
#include <QList>
#include <QWidget>

#include <functional>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QTableWidget;

namespace orva {

class TStore;

// The committee list: code and name, a search box, Enter or double click chooses.
class TfmTaxCommittees : public QDialog
{
    Q_OBJECT

public:
    explicit TfmTaxCommittees(const QList<TaxCommittee> &list, QWidget *parent = nullptr);

    QString chosenCode() const;
    QTableWidget *table() const { return m_table; }
    QLineEdit *searchEdit() const { return m_search; }

    void accept() override;

private:
    QList<TaxCommittee> m_list;
    QTableWidget *m_table;
    QLineEdit *m_search;
};

class RegistrationPanel : public QWidget
{
    Q_OBJECT

public:
    // Answers the chosen committee code, empty when none; the default shows TfmTaxCommittees
    // over the store's list.
    using ChooseCommittee = std::function<QString(QWidget *parent)>;

    RegistrationPanel(const TUserInfo &user, QWidget *parent = nullptr);

    void setChooseCommittee(ChooseCommittee choose) { m_chooseCommittee = std::move(choose); }
    static ChooseCommittee committeesOf(const TStore &store);

    RegistrationForm form() const;
    void setForm(const RegistrationForm &form);
    // Checks the form; on failure shows the message in the panel, focuses the field at fault
    // and answers false.
    bool validate(const QDate &today);

    QLineEdit *field(RegistrationField which) const;
    QComboBox *kindBox() const { return m_kind; }
    QComboBox *branchBox() const { return m_branch; }
    QGroupBox *legalEntityGroup() const { return m_legal; }
    QLabel *messageLabel() const { return m_message; }
    QLabel *rnnWarning() const { return m_rnnWarning; }

private:
    void kindChanged();
    void chooseCommittee();
    void checkRnn();

    TUserInfo m_user; // the stored data, for switching kinds
    ChooseCommittee m_chooseCommittee;
    QComboBox *m_kind;
    QLineEdit *m_rnn;
    QLabel *m_rnnWarning;
    QLineEdit *m_ncCode;
    QLineEdit *m_name;
    QLineEdit *m_date;
    QLineEdit *m_number;
    QLineEdit *m_head;
    QLineEdit *m_accountant;
    QLineEdit *m_responsible;
    QGroupBox *m_legal;
    QLineEdit *m_okpo;
    QLineEdit *m_oked[3];
    QLineEdit *m_shares[3];
    QLineEdit *m_vatSeries;
    QLineEdit *m_vatNumber;
    QLineEdit *m_vatDate;
    QComboBox *m_branch;
    QLabel *m_message;
};

} // namespace orva
