// The image view: bitmap at the top-left, one pixel per pixel, opaque whatever its alpha, the
// rest in the background colour; a change repaints at the next turn of the event loop.
#include <QApplication>
#include <QImage>
#include <QTest>
#include <cstdint>

#include "platform/ImageView.h"

using namespace orvane;

namespace {

// Every pixel different, alpha included, some fully transparent.
TColor32 Pattern(int x, int y) {
    const auto a = static_cast<std::int32_t>((x * 37 + y * 11) & 0xFF);
    return PackARGB(x % 3 == 0 ? 0 : a, (x * 7) & 0xFF, (y * 13) & 0xFF, (x + y) & 0xFF);
}

class PaintCounter : public QObject {
  public:
    int paints = 0;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

}  // namespace

class TestImageView : public QObject {
    Q_OBJECT

  private slots:
    void draws_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("empty") << 0 << 0;
        QTest::newRow("smaller than the view") << 30 << 20;
        QTest::newRow("wider and taller than the view") << 150 << 90;
        QTest::newRow("one row") << 57 << 1;
    }
    void draws() {
        QFETCH(int, width);
        QFETCH(int, height);
        TImage32 view;
        view.resize(100, 80);
        view.setBackgroundRole(QPalette::Button);
        const QRgb background = view.palette().color(QPalette::Button).rgb();
        view.Bitmap().Resize(width, height);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) view.Bitmap().WritePixel(x, y, Pattern(x, y));
        }

        const QImage shot = view.grab().toImage();
        QCOMPARE(shot.size(), QSize(100, 80));
        for (int y = 0; y < 80; ++y) {
            for (int x = 0; x < 100; ++x) {
                const QRgb expected =
                    x < width && y < height ? (Pattern(x, y) | 0xFF000000u) : background;
                if (shot.pixel(x, y) != expected) {
                    QFAIL(qPrintable(QStringLiteral("pixel %1,%2 is %3, not %4")
                                         .arg(x)
                                         .arg(y)
                                         .arg(shot.pixel(x, y), 8, 16)
                                         .arg(expected, 8, 16)));
                }
            }
        }
    }

    void repaintsAfterTheHandler() {
        TImage32 view;
        view.resize(40, 40);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCoreApplication::processEvents();
        PaintCounter counter;
        view.installEventFilter(&counter);

        // A handler changing the bitmap many times: nothing is painted while it runs.
        for (int i = 0; i < 10; ++i) view.Bitmap().Resize(10 + i, 10);
        view.Bitmap().NotifyChanged();
        QCOMPARE(counter.paints, 0);
        QTRY_VERIFY(counter.paints > 0);
        QCOMPARE(counter.paints, 1);
    }
};

QTEST_MAIN(TestImageView)
#include "tst_imageview.moc"
