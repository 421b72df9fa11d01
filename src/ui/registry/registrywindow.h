#pragma once
// The registry window: a prepared payment registry laid out for reading (identification, the
// amounts to pay and to reduce, a layout's entry fields and payment-date grid, the tax offices
// of a multi-registry). The document window shows it for the personal-accounts command.

#include "registry/multireestr.h"
#include "registry/reestrview.h"

#include <QDialog>

#include <memory>

class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QVBoxLayout;

namespace orva {

class ReferenceBooks;

class TfmData : public QDialog
{
    Q_OBJECT

public:
    // Prepares `registry` (which stays the caller's and must outlive the window) and lays it
    // out. A preparation that fails throws OrvaError with its reason; the registry is then as
    // it was and there is no window.
    TfmData(TReestr &registry, const ReferenceBooks &books, QWidget *parent = nullptr);
    TfmData(TMultiReestr &registry, const ReferenceBooks &books, QWidget *parent = nullptr);
    ~TfmData() override;

    // For reading only: OK hidden, Cancel captioned "Ok".
    void hideOk();
    // The send's check pass over the registry with what the entry field holds.
    PreparationOutcome Check_NP();

    const ReestrView &view() const { return m_view; }
    // Shows the lines of tax office `index` (the radio group's click).
    void chooseOffice(int index);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void build();
    QWidget *buildHeading();
    void buildFields(QWidget *middle, QGridLayout *grid);
    void buildEntries(QWidget *middle, QGridLayout *grid);
    QWidget *buildOffices(QWidget *middle);
    QWidget *buildAmountGrid(QWidget *middle);
    QWidget *buildButtons();
    void retranslate();
    void showLists();

    TReestr &m_registry;
    TMultiReestr *m_multi;
    const ReferenceBooks &m_books;
    ReestrView m_view;

    QLabel *m_label1 = nullptr;
    QList<QPair<QLabel *, int>> m_labels; // labels whose text is a string id
    QLabel *m_payLabel = nullptr;
    QLabel *m_reduceLabel = nullptr;
    QLabel *m_entryLabel = nullptr;
    QLabel *m_kbkLabel = nullptr;
    QLineEdit *m_case = nullptr;
    QLineEdit *m_phone = nullptr;
    QLineEdit *m_rnn = nullptr;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_form = nullptr;
    QLineEdit *m_period = nullptr;
    QLineEdit *m_currency = nullptr;
    QPlainTextEdit *m_toPay = nullptr;
    QPlainTextEdit *m_toReduce = nullptr;
    QLineEdit *m_entry = nullptr;
    QLineEdit *m_kbk = nullptr;
    QGroupBox *m_offices = nullptr;
    QTableWidget *m_grid = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
    bool m_okHidden = false;
};

} // namespace orva
