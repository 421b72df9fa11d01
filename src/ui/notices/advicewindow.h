#pragma once
// "Уведомление": one electronic advice with its fields, the violations it lists and the further
// details of the violation chosen, and the print of its appendix.

#include "inbox/advice.h"
#include "ui/prompts/windowprompts.h"

#include <QDialog>

class QFormLayout;
class QLabel;
class QPushButton;
class QTableWidget;

namespace orva {

class TfmAdvice : public QDialog
{
    Q_OBJECT

public:
    TfmAdvice(TAdvice advice, QString homeFolder, WindowPrompts prompts, QWidget *parent = nullptr);

    const TAdvice &advice() const { return m_advice; }
    QTableWidget *violations() const { return m_violations; }
    QTableWidget *details() const { return m_details; }
    // The text of a field by its object name ("edNumber", "edTaxPeriod", ...).
    QString fieldText(const char *name) const;

    // "Печать": the preview of "Приложение к уведомлению".
    void printCommand();

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslate();
    void showDetails();

    TAdvice m_advice;
    QString m_home;
    WindowPrompts m_prompts;
    QList<QLabel *> m_labels;
    QLabel *m_violationsCaption = nullptr;
    QLabel *m_detailsCaption = nullptr;
    QTableWidget *m_violations = nullptr;
    QTableWidget *m_details = nullptr;
    QPushButton *m_print = nullptr;
    QPushButton *m_close = nullptr;
};

} // namespace orva
