#pragma once
// What the picture programs share: their command line, the count of problems met, a message
// handler that counts warnings, prompts for a run nobody watches and the saving of pictures.

#include "ui/docwindow/browserprompts.h"

#include <QString>
#include <QStringList>

#include <optional>

class QCoreApplication;
class QPixmap;

namespace orva {

// Prints a problem and counts it; the exit code says whether there was any.
void reportProblem(const QString &text);
int problemCount();

// Warnings and errors Qt reports count as problems, except what the offscreen platform cannot do.
void installShotMessageHandler();

// A picture that cannot be written is a problem.
void savePicture(const QPixmap &picture, const QString &file);

struct ShotOptions
{
    QString home;
    QString out;
    QStringList languages; // language ids, trimmed
};

// --home, --out and --lang of `program`; nothing, after the usage line, when the home or the
// output folder is missing or the output folder cannot be made.
std::optional<ShotOptions> parseShotOptions(
    const QCoreApplication &app, const char *program, const QString &homeHelp);

// Every box a problem, every question answered `confirmAnswer`, nothing saved on close.
class QuietPrompts : public BrowserPrompts
{
public:
    explicit QuietPrompts(bool confirmAnswer = false)
        : m_confirmAnswer(confirmAnswer)
    {
    }
    void information(QWidget *, const QString &text) override;
    void error(QWidget *, const QString &text) override;
    bool confirm(QWidget *, const QString &) override { return m_confirmAnswer; }
    void openHelp(const QString &) override { }
    CloseAnswer askSaveChanges(QWidget *, const QString &) override { return CloseAnswer::Discard; }
    bool confirmErrors(QWidget *, ErrorSaveMode, const QString &, const QString &) override
    {
        return false;
    }
    void showCheckReport(QWidget *, const QString &) override { }

private:
    bool m_confirmAnswer;
};

} // namespace orva
