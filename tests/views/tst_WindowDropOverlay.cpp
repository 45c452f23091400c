#include "TestSupport.h"

#include "views/main/WindowDropOverlay.h"

#include <QPushButton>

class WindowDropOverlayTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Shown with a fade and a pulse that starts from the small, dimmed state; hidden with a fade that
    // stops the pulse, so the next appearance starts again.
    void showAndHide() {
        QWidget window;
        window.resize(400, 300);
        WindowDropOverlay overlay(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(!overlay.isVisible());
        QVERIFY(!overlay.animating());

        overlay.setTargeted(true);
        QVERIFY(overlay.isVisible());
        QVERIFY(overlay.animating());
        QCOMPARE(overlay.symbolScale(), 0.96);
        QCOMPARE(overlay.symbolOpacity(), 0.7);
        QTRY_COMPARE_WITH_TIMEOUT(overlay.fade(), 1.0, 1000);
        QTRY_VERIFY_WITH_TIMEOUT(overlay.pulse() > 0.5, 2000);
        QVERIFY(overlay.symbolScale() > 0.96 && overlay.symbolScale() <= 1.08);

        overlay.setTargeted(false);
        QVERIFY(!overlay.animating());
        QCOMPARE(overlay.pulse(), 0.0);
        QVERIFY(overlay.isVisible()); // fading out
        QTRY_VERIFY_WITH_TIMEOUT(!overlay.isVisible(), 1000);
        QCOMPARE(overlay.fade(), 0.0);

        overlay.setTargeted(true);
        QCOMPARE(overlay.pulse(), 0.0);
        QVERIFY(overlay.animating());
    }

    // Pointer events pass through to what lies beneath.
    void passesEventsThrough() {
        QWidget window;
        window.resize(400, 300);
        auto* button = new QPushButton(QStringLiteral("Beneath"), &window);
        button->setGeometry(window.rect());
        int clicks = 0;
        connect(button, &QPushButton::clicked, this, [&] { ++clicks; });
        WindowDropOverlay overlay(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        overlay.setTargeted(true);
        QCOMPARE(window.childAt(200, 150), button);
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(200, 150));
        QCOMPARE(clicks, 1);
    }

    // The frame keeps 24 points from every edge at any size; the overlay follows the window's size.
    void frameMargin_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("small") << QSize(300, 200);
        QTest::newRow("large") << QSize(1400, 900);
    }
    void frameMargin() {
        QFETCH(QSize, size);
        QWidget window;
        WindowDropOverlay overlay(&window);
        window.resize(size);
        overlay.setTargeted(true);
        QCOMPARE(overlay.size(), size);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.resize(size + QSize(50, 30));
        QTRY_COMPARE(overlay.size(), size + QSize(50, 30));
        window.resize(size);
        QTRY_COMPARE(overlay.size(), size);
        QCOMPARE(overlay.frameRect(), QRectF(24, 24, size.width() - 48, size.height() - 48));
    }
};

BV_TEST_MAIN(WindowDropOverlayTest)
#include "tst_WindowDropOverlay.moc"
