#pragma once
// The delivery parts of the main window: the connection state in the status bar (picture,
// text and an accessible description), the closable wait window of a request that awaits its
// answer, and the dialog that chooses the delivery client version.

#include <QDialog>
#include <QLabel>
#include <QPixmap>
#include <QString>

#include <functional>

class QButtonGroup;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QWidget;

namespace orva {

class TINI;

// The texts and pictures of the connection states: 0 connected, 1 closed, 2 error; any other
// state (7 before the first event) has neither.
QString connectionStateText(int state);
QPixmap connectionStatePicture(int state);

// The first panel of the status bar: the picture of the connection state.
class TConnectionIndicator : public QLabel
{
    Q_OBJECT
public:
    static constexpr int kNoState = 7;
    explicit TConnectionIndicator(QWidget *parent = nullptr);
    int state() const { return m_state; }
    // Shows the state; answers its text (empty for kNoState).
    QString setState(int state);

private:
    int m_state = kNoState;
};

// "Ждите. Выполняется запрос": modeless, and the user may close it.
class TfmDispWait : public QDialog
{
    Q_OBJECT
public:
    explicit TfmDispWait(QWidget *parent = nullptr);
};

// "Используемая версия ВКРТ...": a version is offered only when its client is installed; the
// address of version 3 must be this computer's.
class TfmKortVersion : public QDialog
{
    Q_OBJECT
public:
    TfmKortVersion(const QString &homeFolder, TINI &settings, QWidget *parent = nullptr);

    int chosenVersion() const;
    QRadioButton *button(int version) const;
    QLineEdit *addressEdit() const { return m_address; }
    QPlainTextEdit *description() const { return m_description; }
    // OK: checks the choice and writes it; false (with the reason shown) when it cannot be.
    bool apply();

    // The refusal text, for tests instead of a message box.
    std::function<void(const QString &)> showProblem;

private:
    void showDescription();

    QString m_home;
    TINI &m_settings;
    QButtonGroup *m_group;
    QPlainTextEdit *m_description;
    QWidget *m_addressPanel;
    QLineEdit *m_address;
};

} // namespace orva
