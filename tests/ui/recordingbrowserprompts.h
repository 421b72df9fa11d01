#pragma once
// The document window's questions in a test: every box and report recorded, each question
// answered as the test sets it (by default: yes, errors of the check let through, close
// cancelled).

#include "ui/docwindow/browserprompts.h"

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
        return confirmAnswer;
    }
    void openHelp(const QString &) override { }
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

    QStringList shown;
    QStringList reports;
    QList<int> errorModes;
    int closeQuestions = 0;
    bool confirmAnswer = true;
    CloseAnswer closeAnswer = CloseAnswer::Cancel;
    bool errorAnswer = true;
};

} // namespace orva::test
