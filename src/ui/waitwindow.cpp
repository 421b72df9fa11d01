/*
 * Builds a small frameless, stay-on-top tool window holding one label, and shows it centred on the
 * primary screen with an immediate paint so it appears before the caller blocks. ShowWait records
 * each window it shows in a guarded pointer, and HideWait falls back to that pointer when it is
 * given no window. The guarded pointer becomes null once the window is destroyed, so hiding a
 * window that is already gone does nothing.
 */
#include "ui/waitwindow.h"

#include "foundation/logging/logging.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>

#include <exception>

namespace orva {

namespace {

QPointer<TfrmWait> &lastShown()
{
    // Function-local static guarded pointer; it clears itself when the window it names is deleted,
    // including through WA_DeleteOnClose.
    static QPointer<TfrmWait> window;
    return window;
}

} // namespace

TfrmWait::TfrmWait(const QString &text, const QFont *font)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_label(new QLabel(text, this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setObjectName(QStringLiteral("frmWait"));
    // The thin border the window keeps without a frame of its own.
    setStyleSheet(QStringLiteral("#frmWait { background: white; border: 1px solid gray; }"));
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Qt::white);
    setPalette(colours);
    if (font)
        m_label->setFont(*font);
    m_label->adjustSize();
    m_label->move(10, 5);
    // The window is the label plus 10 px each side and 5 px top and bottom, matching the move(10,
    // 5) offset; e.g. a 200x20 label gives a 220x30 window.
    setFixedSize(m_label->width() + 20, m_label->height() + 10);
}

QString TfrmWait::text() const
{
    return m_label->text();
}

TfrmWait *ShowWait(const QString &text, const QFont *font)
{
    try {
        auto *window = new TfrmWait(text, font); // owned by itself: closing deletes it
        if (QScreen *screen = QGuiApplication::primaryScreen()) {
            QRect frame = window->frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            window->move(frame.topLeft());
        }
        window->show();
        // repaint paints at once and processEvents lets the window system map it, because the
        // caller is about to run a long operation on this thread.
        window->repaint();
        QCoreApplication::processEvents();
        lastShown() = window;
        return window;
    } catch (const std::exception &error) {
        AddLogMessage(
            QStringLiteral("[ShowWait] ") + QString::fromUtf8(error.what()), {}, LogError);
        return nullptr;
    }
}

void HideWait(TfrmWait *window, int mode)
{
    // A passed pointer wins; null falls back to the last window shown, which may already have been
    // destroyed.
    QPointer<TfrmWait> target = window ? QPointer<TfrmWait>(window) : lastShown();
    if (!target)
        return;
    // Any mode other than 1 or 2 leaves the window as it is.
    if (mode == 1)
        delete target.data();
    else if (mode == 2)
        target->close();
}

} // namespace orva
