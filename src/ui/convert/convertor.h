#pragma once
// The converter dialog: an input file, an output file, a progress bar, Convert and Cancel.
// The conversion runs on a worker thread; while it runs both buttons are disabled and the
// dialog does not close.

#include "ui/prompts/windowprompts.h"

#include <QDialog>
#include <QString>

#include <memory>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QThread;
class QToolButton;

namespace orva {

class TStore;

class TConvertor : public QDialog
{
    Q_OBJECT

public:
    TConvertor(const TStore &store, WindowPrompts prompts, QWidget *parent = nullptr);
    ~TConvertor() override;

    // Both fields set to `file` and disabled: the file is converted into itself.
    void lockToFile(const QString &file);

    // For a window that converts a file it keeps (the outgoing documents): copies the file
    // to its ".bak" (checked; an error box and false when that fails), then runs the dialog
    // locked to it. Answers whether the dialog was accepted, i.e. the file converted.
    static bool convertKeptFile(const TStore &store, const WindowPrompts &prompts,
        const QString &file, QWidget *parent = nullptr);

    // Convert: checks the fields and starts the worker.
    void convertCommand();
    bool isRunning() const { return m_worker != nullptr; }

    QLineEdit *inputField() const { return m_input; }
    QLineEdit *outputField() const { return m_output; }
    QProgressBar *progressBar() const { return m_progress; }
    QPushButton *convertButton() const { return m_convert; }
    QPushButton *cancelButton() const { return m_cancel; }

    void retranslate();

signals:
    // After each run: converted or not (the boxes have been shown).
    void conversionFinished(bool converted);

public slots:
    void reject() override;

protected:
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    struct Run;
    void chooseInput();
    void chooseOutput();
    void setRunning(bool running);
    void finishRun();

    const TStore &m_store;
    WindowPrompts m_prompts;
    bool m_locked = false;
    QLabel *m_inputLabel = nullptr;
    QLabel *m_outputLabel = nullptr;
    QLineEdit *m_input = nullptr;
    QLineEdit *m_output = nullptr;
    QToolButton *m_browseInput = nullptr;
    QToolButton *m_browseOutput = nullptr;
    QProgressBar *m_progress = nullptr;
    QPushButton *m_convert = nullptr;
    QPushButton *m_cancel = nullptr;
    QThread *m_worker = nullptr;
    std::shared_ptr<Run> m_run;
};

} // namespace orva
