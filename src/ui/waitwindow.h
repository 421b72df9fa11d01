#pragma once
// The small stay-on-top window that tells the user to wait during a long operation.

#include <QFont>
#include <QString>
#include <QWidget>

class QLabel;

namespace orva {

class TfrmWait : public QWidget
{
    Q_OBJECT

public:
    explicit TfrmWait(const QString &text, const QFont *font = nullptr);

    QString text() const;

private:
    QLabel *m_label;
};

// Shows a borderless, stay-on-top wait window with `text` (in `font` when given) in the middle
// of the screen and lets it paint before the long operation starts. Answers the window, or
// nothing when it could not be shown (the reason is logged).
TfrmWait *ShowWait(const QString &text, const QFont *font = nullptr);

// Mode 1 destroys the window, mode 2 closes it (which destroys it too); `window` empty means
// the one shown last. A window already gone is ignored.
void HideWait(TfrmWait *window = nullptr, int mode = 1);

} // namespace orva
