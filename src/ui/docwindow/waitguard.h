#pragma once
// The wait window and the hourglass cursor for the length of a scope: hidden again on every
// way out, exceptions included, and by hand before a message box must be seen.

#include <QPointer>
#include <QString>

namespace orva {

class TfrmWait;

class WaitGuard
{
public:
    explicit WaitGuard(const QString &text);
    ~WaitGuard();
    WaitGuard(const WaitGuard &) = delete;
    WaitGuard &operator=(const WaitGuard &) = delete;

    // Hides the window and restores the cursor now; the rest of the scope runs without them.
    void hide();
    bool isShown() const { return m_active; }

private:
    QPointer<TfrmWait> m_window;
    bool m_active = false;
};

} // namespace orva
