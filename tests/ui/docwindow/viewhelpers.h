#pragma once
// Finding and driving the element views of the page shown, as a user at the keyboard would.

#include "document/baseelement.h"
#include "ui/views/elementviews.h"
#include "ui/views/showcontroler.h"

#include <QApplication>
#include <QTabWidget>
#include <QTest>

namespace orva::test {

// Brings the tab holding `widget` to the front.
inline void showTabOf(TShowControler &presenter, QWidget &widget)
{
    QTabWidget *tabs = presenter.tabs();
    for (int i = 0; i < tabs->count(); ++i) {
        if (tabs->widget(i)->isAncestorOf(&widget))
            tabs->setCurrentIndex(i);
    }
}

// The first enabled view of an element of `type` on the page shown, its tab in front.
inline BoundView *enabledView(TShowControler &presenter, ElementType type)
{
    for (BoundView *view : presenter.views()) {
        if (view->element().elementType() == type && view->widget().isEnabled()) {
            showTabOf(presenter, view->widget());
            return view;
        }
    }
    return nullptr;
}

// Focuses `widget` as a click would.
inline void focusView(QWidget &widget)
{
    widget.setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
}

// Types `text` character by character, letters outside Latin-1 included.
inline void typeText(QWidget &widget, const QString &text)
{
    for (const QChar c : text) {
        const Qt::Key key = c.isDigit() ? Qt::Key(Qt::Key_0 + c.digitValue())
            : c.unicode() < 0x80 && c.isLetter()
            ? Qt::Key(Qt::Key_A + (c.toUpper().unicode() - 'A'))
            : Qt::Key_unknown;
        QTest::sendKeyEvent(QTest::Click, &widget, key, QString(c), Qt::NoModifier);
    }
}

} // namespace orva::test
