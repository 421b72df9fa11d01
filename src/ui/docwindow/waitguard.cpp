/*
 * Shows the wait window and the wait cursor on construction. hide() undoes both only once, guarded
 * by m_active, so the destructor does nothing after a hide by hand.
 */
#include "ui/docwindow/waitguard.h"

#include "ui/waitwindow.h"

#include <QApplication>

namespace orva {

WaitGuard::WaitGuard(const QString &text)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_active = true;
    m_window = ShowWait(text);
}

WaitGuard::~WaitGuard()
{
    hide();
}

void WaitGuard::hide()
{
    if (!m_active)
        return;
    m_active = false;
    if (m_window)
        HideWait(m_window.data());
    QApplication::restoreOverrideCursor();
}

} // namespace orva
