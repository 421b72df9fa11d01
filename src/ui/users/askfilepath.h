#pragma once
// The file question of start-up and sending: the profile file or the signing key file, which
// must exist before OK is accepted.

#include "ui/prompts/windowprompts.h"

#include <QDialog>

class QLabel;
class QLineEdit;

namespace orva {

class TfmAskFilePath : public QDialog
{
    Q_OBJECT

public:
    enum class Kind { Profile, Keys };

    TfmAskFilePath(Kind kind, const QString &preset, const QString &startFolder,
        WindowPrompts prompts = WindowPrompts::standard(), QWidget *parent = nullptr);

    QString path() const;
    QLineEdit *pathEdit() const { return m_path; }
    QLabel *messageLabel() const { return m_message; }

    void accept() override;
    void browse();

private:
    Kind m_kind;
    QString m_startFolder;
    WindowPrompts m_prompts;
    QLineEdit *m_path;
    QLabel *m_message;
};

// The chosen path, or empty when the user cancelled.
QString AskFilePath(TfmAskFilePath::Kind kind, const QString &preset, const QString &startFolder,
    QWidget *parent = nullptr);

} // namespace orva
