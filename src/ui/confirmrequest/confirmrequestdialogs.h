#pragma once
// The selection dialogs of the confirmation-request window: the tax periods, and the check
// lists of receiving tax offices, kinds of return and ways of submission.

#include "inbox/confirmrequest.h"

#include <QDialog>
#include <QList>
#include <QPair>

#include <functional>

class QDateEdit;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace orva {

// "Налоговый период": a month or quarter and a year, a date range, or no period; each is
// checked when added, and a period already in the list is not added again.
class TfmTaxPeriod : public QDialog
{
    Q_OBJECT
public:
    explicit TfmTaxPeriod(QList<TTaxPeriod> periods, QWidget *parent = nullptr);

    const QList<TTaxPeriod> &periods() const { return m_periods; }
    // Adds what the fields say; false (the reason shown) when a check fails.
    bool addPeriod();
    void removeSelected();

    QRadioButton *periodButton() const { return m_byPeriod; }
    QRadioButton *rangeButton() const { return m_byRange; }
    QRadioButton *noPeriodButton() const { return m_none; }
    QLineEdit *monthEdit() const { return m_month; }
    QLineEdit *quarterEdit() const { return m_quarter; }
    QLineEdit *yearEdit() const { return m_year; }
    QDateEdit *fromEdit() const { return m_from; }
    QDateEdit *toEdit() const { return m_to; }
    QListWidget *list() const { return m_list; }

    // How a failed check is shown; a message box when empty.
    std::function<void(QWidget *, const QString &)> showError;

private:
    void showList();
    void enableFields();

    QList<TTaxPeriod> m_periods;
    QRadioButton *m_byPeriod;
    QRadioButton *m_byRange;
    QRadioButton *m_none;
    QLineEdit *m_month;
    QLineEdit *m_quarter;
    QLineEdit *m_year;
    QDateEdit *m_from;
    QDateEdit *m_to;
    QListWidget *m_list;
};

// A list of items with check boxes; OK answers the keys ticked, in list order.
class TfmCheckList : public QDialog
{
    Q_OBJECT
public:
    using Item = QPair<QString, QString>; // key, text
    TfmCheckList(const QString &caption, const QList<Item> &items, const QStringList &chosenTexts,
                 QWidget *parent = nullptr);

    QListWidget *list() const { return m_list; }
    // The chosen items (key, text).
    QList<Item> chosen() const;

private:
    QList<Item> m_items;
    QListWidget *m_list;
};

// "Коды налоговых органов-получателей": the offices of nccode.xml, shown as code + " " + name.
TfmCheckList *makeNKCodeDialog(const QString &nccodePath, const QStringList &chosenTexts, QWidget *parent);
// "Вид ФНО".
TfmCheckList *makeDocumentTypeDialog(const QStringList &chosenTexts, QWidget *parent);
// "Способ представления".
TfmCheckList *makeDeliveryTypeDialog(const QStringList &chosenTexts, QWidget *parent);

} // namespace orva
