#pragma once
// The document window's questions in a test: every box and report recorded, each question
// answered as the test sets it (by default: yes, errors of the check let through, close
// cancelled).

#include "ui/docwindow/browserprompts.h"

#include <QDialog>
#include <QList>
#include <QStringList>

namespace orva::test {

class RecordingBrowserPrompts : public BrowserPrompts
{
public:
    void information(QWidget *, const QString &text) override { shown.append(text); }
    void error(QWidget *, const QString &text) override { shown.append(text); }
    bool confirm(QWidget *, const QString &text) override
    {
        shown.append(text);
        return confirmAnswers.isEmpty() ? confirmAnswer : confirmAnswers.takeFirst();
    }
    void openHelp(const QString &path) override { helpOpened.append(path); }
    CloseAnswer askSaveChanges(QWidget *, const QString &text) override
    {
        shown.append(text);
        ++closeQuestions;
        return closeAnswer;
    }
    bool confirmErrors(
        QWidget *, ErrorSaveMode mode, const QString &, const QString &report) override
    {
        errorModes.append(int(mode));
        reports.append(report);
        return errorAnswer;
    }
    void showCheckReport(QWidget *, const QString &report) override { reports.append(report); }
    // The window is looked at instead of waited on; `onModal` may inspect and close it.
    void showModal(QDialog &dialog) override
    {
        modals.append(dialog.objectName());
        if (onModal)
            onModal(dialog);
    }

    QStringList shown;
    QStringList reports;
    QStringList helpOpened;
    QStringList modals;
    std::function<void(QDialog &)> onModal;
    QList<int> errorModes;
    int closeQuestions = 0;
    bool confirmAnswer = true;
    QList<bool> confirmAnswers; // answered first, one each, before confirmAnswer
    CloseAnswer closeAnswer = CloseAnswer::Cancel;
    bool errorAnswer = true;
};

} // namespace orva::test
