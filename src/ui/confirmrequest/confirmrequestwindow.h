#pragma once
// The confirmation-request window (modal): the criteria of a new request, the requests of the
// taxpayer with the documents their answers confirm, the confirmation of such a document, and
// the deletion of a request with its answer.

#include "inbox/confirmrequest.h"
#include "ui/prompts/windowprompts.h"

#include <QDialog>
#include <QPair>

#include <functional>
#include <memory>

class QComboBox;
class QEvent;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace orva {

class ConfirmCrypto;
class TConfirmRequestStore;
class TDisp;
class TDocList;
class TStore;
class TfmCheckList;

struct ConfirmRequestContext
{
    TStore &store;
    TDisp &disp;
    ConfirmCrypto &crypto;
    QString homeFolder; // the program folder: the store folder lies in it
    WindowPrompts prompts = WindowPrompts::standard();
    // The taxpayer's RNN when it is known already; empty: the common name of the delivery
    // system's name of the user.
    QString rnn;
    // After the form selection was saved: the menus of new documents are built again.
    std::function<void(const TDocList &ticked)> formsSaved;
};

class TfmConfirmRequest : public QDialog
{
    Q_OBJECT
public:
    explicit TfmConfirmRequest(ConfirmRequestContext context, QWidget *parent = nullptr);
    ~TfmConfirmRequest() override;

    // The criteria as chosen now.
    ConfirmRequestCriteria criteria() const;
    // Sets a criterion's chosen items (key, text) as its dialog would.
    enum Criterion { Forms, Periods, Offices, Kinds, Ways };
    void setChosen(Criterion criterion, const QList<QPair<QString, QString>> &items);
    QComboBox *criterionBox(Criterion criterion) const { return m_boxes[criterion]; }
    QLineEdit *rnnEdit() const { return m_rnn; }
    QTreeWidget *tree() const { return m_tree; }
    QPushButton *sendButton() const { return m_send; }
    QPushButton *showButton() const { return m_show; }
    QPushButton *deleteButton() const { return m_delete; }
    ConfirmRequestLists &lists() { return *m_lists; }

    void RefreshLists();
    // The actions of the buttons.
    void SendRequest();
    void ShowConfirmation();
    void DeleteSelectedRequest();
    // Runs the selection dialog of a criterion.
    void chooseCriterion(Criterion criterion);

    // The windows this one opens (the selection dialogs, the confirmation), so tests can see them.
    std::function<void(QDialog &dialog)> dialogOpened;

protected:
    void changeEvent(QEvent *event) override;
    void done(int result) override;

private:
    void retranslate();
    void buildCriteria(QGridLayout *grid);
    void showChosen(Criterion criterion);
    QString selectedRequestId() const;
    const ConfirmationRow *selectedConfirmation() const;
    void enableButtons();
    int runDialog(QDialog &dialog);
    void chooseForms();
    void choosePeriods();
    void saveGeometryToIni() const;

    ConfirmRequestContext m_context;
    std::unique_ptr<TConfirmRequestStore> m_store;
    std::unique_ptr<ConfirmRequestLists> m_lists;
    QString m_rnnValue;
    QList<QPair<QString, QString>> m_chosen[5];
    QList<TTaxPeriod> m_periods;
    QComboBox *m_boxes[5] = {};
    QPushButton *m_choose[5] = {};
    QLabel *m_captions[6] = {};
    QLineEdit *m_rnn;
    QTreeWidget *m_tree;
    QPushButton *m_send;
    QPushButton *m_show;
    QPushButton *m_delete;
    QPushButton *m_close;
};

} // namespace orva
