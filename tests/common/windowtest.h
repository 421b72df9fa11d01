#pragma once
// Showing a window in a widget test (offscreen or on Xvfb) before keys and clicks reach it.

#include <QTest>
#include <QWidget>

namespace orva::test {

// Shows `window`, waits until it is exposed and makes it the active window; fails the test
// when it never appears.
inline void show(QWidget &window)
{
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
}

} // namespace orva::test
