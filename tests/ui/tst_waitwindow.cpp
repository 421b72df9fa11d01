/*
 * Tests ShowWait and HideWait. ShowWait returns a frameless, stay-on-top window whose label shows
 * the text in the given font, centred on the primary screen. HideWait closes a given window, or
 * the last one shown when passed null, in mode 1 or 2.
 */
#include "ui/waitwindow.h"

#include "testregistry.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTest>

using namespace orva;

class TestWaitWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void showsTextCentredOnTop()
    {
        QFont font;
        font.setPointSize(20);
        QPointer<TfrmWait> window = ShowWait(QStringLiteral("Подождите, идёт проверка..."), &font);
        QVERIFY(window);
        QVERIFY(window->isVisible());
        QVERIFY(window->windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(window->windowFlags() & Qt::FramelessWindowHint);
        const QLabel *label = window->findChild<QLabel *>();
        QCOMPARE(label->font().pointSize(), 20);
        // The text sits inside the window with a margin on every side.
        const QRect inner = window->rect().adjusted(1, 1, -1, -1);
        QVERIFY(inner.contains(label->geometry()));
        // The label must be wide enough to hold the whole text on one line in the font passed in.
        QVERIFY(label->width() >= QFontMetrics(font).horizontalAdvance(window->text()));
        const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();
        // The window centre may be at most 2 pixels, counted as a Manhattan distance, from the
        // centre of the primary screen's available area.
        QVERIFY((window->frameGeometry().center() - centre).manhattanLength() <= 2);
        HideWait(nullptr, 1); // the last one shown
        // Checked at once, without waiting, so in mode 1 the window is gone before HideWait
        // returns.
        QVERIFY(!window);
    }

    void hideModes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("free") << 1;
        QTest::newRow("close") << 2;
    }

    void hideModes()
    {
        QFETCH(int, mode);
        QPointer<TfrmWait> first = ShowWait(QStringLiteral("первое"));
        QPointer<TfrmWait> second = ShowWait(QStringLiteral("второе"));
        HideWait(first, mode);
        QTRY_VERIFY(!first); // closing deletes the window once events run
        // Hiding the first window must leave the second one alive.
        QVERIFY(second);
        HideWait(second, mode);
        QTRY_VERIFY(!second);
        // With no window left, a null call must have nothing to do and must not fail.
        HideWait(nullptr, mode); // nothing left to hide
    }
};

ORVA_REGISTER_TEST(TestWaitWindow)
#include "tst_waitwindow.moc"
