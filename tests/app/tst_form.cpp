// The main window driven as the user drives it: layout, start-up, the twelve runs, errors.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/Unit1.h"
#include "convolution/dispatch/Variants.h"
#include "platform/ErrorBox.h"
#include "platform/ImageView.h"

using namespace orvane;

namespace {

// The two sides differ, so swapped width and height cannot pass. 23 is no multiple of 4 or 8, so a
// loop that takes that many pixels at a time meets a remainder in every row.
constexpr int kFixtureWidth = 23;
constexpr int kFixtureHeight = 17;

// Splitting an empty string would yield one empty line, so an empty memo is turned into an empty
// list first. Tests can then compare line counts directly.
QStringList Lines(const TForm1& form) {
    const QString text = form.Memo1->toPlainText();
    return text.isEmpty() ? QStringList() : text.split(u'\n');
}

// Returns a copy, so a picture taken before a run stays as it was whatever the run does to the
// bitmap.
std::vector<TColor32> Snapshot(const TBitmap32& bitmap) {
    const auto pixels = bitmap.Pixels();
    return {pixels.begin(), pixels.end()};
}

// Seeded noise over the whole 0..255 range, so the filters clamp often.
void FillFixture(TBitmap32& bitmap, bool opaque, unsigned seed = 1) {
    // The standard fixes this generator's output, so equal seeds give equal pixels on every
    // platform. sameGroupSamePicture relies on this: it fills a new window for each click sequence
    // and still compares the results.
    std::mt19937 random(seed);
    bitmap.Resize(kFixtureWidth, kFixtureHeight);
    for (TColor32& pixel : bitmap.Pixels()) {
        pixel = static_cast<TColor32>(random());
        // Only the alpha byte is forced to 255 and the colours stay: 0x12345678 becomes
        // 0xFF345678. Without it the alpha is as random as the colours.
        if (opaque) pixel |= 0xFF000000u;
    }
}

// First differing border pixel (within `border` of an edge) as "x,y", or "" if none.
QString BorderDifference(const TBitmap32& a, const TBitmap32& b, int border) {
    // The loops run over the size of a, so b must be at least as large; the callers check the
    // result's size first. On the 23x17 fixture a border of 1 means columns 0 and 22 and rows 0
    // and 16, 76 pixels in all. Alpha is compared along with the colours.
    for (int y = 0; y < a.Height(); ++y) {
        for (int x = 0; x < a.Width(); ++x) {
            const bool edge =
                x < border || y < border || x >= a.Width() - border || y >= a.Height() - border;
            if (edge && a.ReadPixel(x, y) != b.ReadPixel(x, y)) {
                return QStringLiteral("%1,%2").arg(x).arg(y);
            }
        }
    }
    return {};
}

// The program's two modes on the widest width, each in a table of the test's own.
const TVariantTable& TableNamed(const QString& name) {
    // Each table is built once, on first use, and lives until the program ends, so the returned
    // reference stays valid for every data row. The parsed form is dereferenced unchecked: both
    // names have to be ones the parser accepts. Any argument other than "plain" selects the second
    // table.
    static const TVariantTable plain = BuildVariantTable(*ParseConvolutionForm("plain"));
    static const TVariantTable mmx = BuildVariantTable(*ParseConvolutionForm("lanes"));
    return name == u"plain" ? plain : mmx;
}

// Looks the button up by object name at any depth below the window. The result is null when no
// such button exists, and the callers use it at once, so the numbers must be 1 to 12.
QPushButton* ButtonNumber(TForm1& form, int number) {
    return form.findChild<QPushButton*>(QStringLiteral("Button%1").arg(number));
}

// The part of a control, in its own coordinates, that the controls drawn over it (later
// siblings) leave uncovered from its top down.
QRect UncoveredPart(const QWidget& control) {
    // Works in the parent's coordinates, where the siblings' rectangles can be compared directly.
    // A control at rows 210 to 242 with a later sibling starting at row 240 keeps rows 210 to 239.
    QRect uncovered = control.geometry();
    const QObjectList& siblings = control.parentWidget()->children();
    for (qsizetype i = siblings.indexOf(&control) + 1; i < siblings.size(); ++i) {
        const auto* sibling = qobject_cast<const QWidget*>(siblings[i]);
        // Siblings that start level with the control or above it do not shorten it, since only the
        // bottom edge is moved. Each test uses the rectangle as already cut, so the highest of
        // several covering siblings decides.
        if (sibling && !sibling->isHidden() && sibling->geometry().intersects(uncovered) &&
            sibling->y() > uncovered.y()) {
            uncovered.setBottom(sibling->y() - 1);
        }
    }
    // The caller intersects this with contentsRect, which is relative to the control itself.
    return uncovered.translated(-control.pos());
}

// Installed as an event filter on a widget, it counts that widget's paint events without changing
// them.
class PaintCounter : public QObject {
  public:
    int paints = 0;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        // False lets the event go on to the widget, so it is still painted.
        return false;
    }
};

// Fails on the third call, with std::bad_alloc when the message is empty.
std::string g_failure;
// Counts down on each call. Set to 3, it falls to 2 and 1, where the call returns, and then to 0,
// where it throws; later calls would throw too. It has to be set again before each use.
int g_callsBeforeFailure = 0;

// A plain function with the signature a benchmark run calls. It can capture nothing, so the test
// hands it the failure through the two globals above.
void FailingCall(const TVariantTable&, TBitmap32&, TBitmap32List&) {
    if (--g_callsBeforeFailure > 0) return;
    if (g_failure.empty()) throw std::bad_alloc();
    throw std::runtime_error(g_failure);
}

}  // namespace

// Qt Test calls the private slots in order, once per row of the matching _data slot where there is
// one. The tests share only the recorded error boxes and the folder with the empty image; each
// builds its own window.
class TestForm : public QObject {
    Q_OBJECT

    std::vector<TErrorBoxContent> boxes_;
    // The hook in place before these tests, put back at the end because the one installed here
    // points at this object.
    TErrorBoxHook previousHook_;
    QTemporaryDir emptyImageFolder_;

    // A window whose start-up read a zero-byte image.jpg, then a small fixture as source.
    std::unique_ptr<TForm1> MakeForm(bool opaque) {
        // The memo line is written while the window is built, from the empty file. The fixture
        // replaces the source only afterwards, which is why the tests expect "Image(0x0)" although
        // the source is 23x17.
        auto form =
            std::make_unique<TForm1>(QFile::encodeName(emptyImageFolder_.path()).toStdString());
        FillFixture(form->Src.Bitmap(0), opaque);
        return form;
    }

  private slots:
    void initTestCase() {
        // The error box tests expect this name as the caption, so it is set before any window
        // exists.
        QApplication::setApplicationName(QStringLiteral("Orvane Test"));
        // Every error box is recorded with its caption and text, so a test can check how many came
        // up and what they said.
        previousHook_ =
            SetErrorBoxHook([this](const TErrorBoxContent& box) { boxes_.push_back(box); });
        QVERIFY(emptyImageFolder_.isValid());
        QFile empty(emptyImageFolder_.filePath(QStringLiteral("image.jpg")));
        // Opening for writing creates the file; nothing is written, and it closes at the end of
        // the scope with zero bytes.
        QVERIFY(empty.open(QIODevice::WriteOnly));
    }
    // Runs before every test function and every data row, so a box count in a test covers that row
    // alone.
    void init() { boxes_.clear(); }
    void cleanupTestCase() { SetErrorBoxHook(previousHook_); }

    // What a person meets at start: the caption, the size, no notice, an empty view, and a
    // memo that takes typing and wraps a long line instead of scrolling.
    void windowAtStart() {
        const auto form = MakeForm(true);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QCOMPARE(form->windowTitle(), QStringLiteral("The Orvane Convolution Benchmark..."));
        QCOMPARE(form->size(), QSize(800, 600));
        QCOMPARE(form->minimumSize(), QSize(800, 600));
        QVERIFY(!form->LabelWait->isVisible());
        QCOMPARE(form->Src.Count(), std::size_t{1});
        QVERIFY(form->Dest->Bitmap().Empty());

        // The typed text has to land behind the line from start-up, so the cursor goes to the end
        // first.
        form->Memo1->moveCursor(QTextCursor::End);
        QTest::keyClicks(form->Memo1, QStringLiteral(" typed"));
        QCOMPARE(Lines(*form), QStringList({"Image(0x0) typed"}));
        // There is no space to break at, so the memo has to wrap inside the word to show it
        // without scrolling sideways.
        const QString longLine(80, u'W');
        form->Memo1->appendPlainText(longLine);
        // The layout may follow the new text only later, so this waits until the last paragraph
        // takes more than one line.
        QTRY_VERIFY(form->Memo1->document()->lastBlock().layout()->lineCount() > 1);
        // Far more text than a memo 192 pixels high can hold, so a scroll bar that appears on
        // demand would be visible by now.
        for (int i = 0; i < 30; ++i) form->Memo1->appendPlainText(longLine);
        QVERIFY(!form->Memo1->horizontalScrollBar()->isVisible());
        QVERIFY(!form->Memo1->verticalScrollBar()->isVisible());
    }

    // Every caption is whole where the layout puts it, in the font actually in use, word wrap
    // included: a label within the part of its box that no later control covers, a button's
    // caption within the button's face.
    void captionsFit_data() {
        QTest::addColumn<QString>("name");
        for (const char* name : {"LabelWait", "Label1", "Label2", "Label3", "Label4"}) {
            QTest::newRow(name) << QString::fromLatin1(name);
        }
        for (int number = 1; number <= 12; ++number) {
            const QString name = QStringLiteral("Button%1").arg(number);
            QTest::newRow(qPrintable(name)) << name;
        }
    }
    // Measures the caption with the control's own font metrics and demands that the measured
    // rectangle lies inside the room left for it. The outcome depends on the font in use, so the
    // failure message gives the family, the pixel size and both sizes.
    void captionsFit() {
        QFETCH(QString, name);
        const auto form = MakeForm(true);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        const auto* control = form->findChild<QWidget*>(name);
        QVERIFY(control);
        const QFontMetrics metrics = control->fontMetrics();
        QRect room;
        QRect text;
        QString caption;
        if (const auto* label = qobject_cast<const QLabel*>(control)) {
            caption = label->text();
            // Both rectangles are in the label's own coordinates. Their overlap is what is inside
            // the label's margins and also not hidden by a control below.
            room = UncoveredPart(*label) & label->contentsRect();
            const int flags =
                static_cast<int>(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0);
            // The rectangle comes back where the text would be drawn. Wrapped text that needs more
            // lines than fit reaches beyond the label's box, and the containment check then fails.
            text = metrics.boundingRect(label->contentsRect(), flags, caption);
        } else {
            const auto* button = qobject_cast<const QPushButton*>(control);
            QVERIFY(button);
            caption = button->text();
            QStyleOptionButton option;
            // Copies the button's state, rectangle and font metrics into the option, which the
            // style needs to work out the area inside its frame.
            option.initFrom(button);
            option.text = caption;
            room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
            // With the mnemonic flag an ampersand that marks a shortcut takes no width, just as
            // when the button is drawn.
            text = metrics.boundingRect(room, Qt::AlignCenter | Qt::TextShowMnemonic, caption);
        }
        const QFontInfo font = control->fontInfo();
        QVERIFY2(room.contains(text),
                 qPrintable(QStringLiteral("\"%1\" in %2 %3px needs %4x%5 at %6,%7; room %8x%9")
                                .arg(caption, font.family())
                                .arg(font.pixelSize())
                                .arg(text.width())
                                .arg(text.height())
                                .arg(text.x())
                                .arg(text.y())
                                .arg(room.width())
                                .arg(room.height())));
    }

    void layout_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("text");
        // Positions are relative to the parent named in the row, not to the window. The text
        // counts only for labels and buttons; for the other controls it is left empty and not
        // compared.
        auto row = [](const char* name, const char* parent, QRect geometry, const char* text) {
            QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(parent)
                                << geometry << QString::fromUtf8(text);
        };
        row("Panel1", "Form1", {0, 0, 201, 600}, "");
        // The view starts where the panel ends, and 201 + 599 fills the window's 800 pixels.
        row("Dest", "Form1", {201, 0, 599, 600}, "");
        row("Memo1", "Panel1", {1, 1, 199, 192}, "");
        row("LabelWait", "Panel1", {8, 196, 185, 13}, "Please wait, Test is runing...");
        // The group labels reach into the first button below them: this one covers rows 210 to 242
        // and Button1 starts at 240. captionsFit checks that the words themselves stay clear of
        // the button.
        row("Label1", "Panel1", {8, 210, 185, 33},
            "Test 100 times the convolution function \"find Edge\".");
        row("Label2", "Panel1", {8, 328, 185, 33},
            "Test 100 times the convolution function \"Blur\".");
        row("Label4", "Panel1", {8, 424, 185, 33}, "Test 100 times the Sharpness function.");
        row("Label3", "Panel1", {8, 508, 185, 17}, "Test 100 times the 5x5 functions.");
        row("Button1", "Panel1", {8, 240, 185, 17}, "MMX");
        row("Button2", "Panel1", {8, 260, 185, 17}, "Scanline");
        row("Button3", "Panel1", {8, 280, 185, 17}, "PixelPtr");
        row("Button7", "Panel1", {8, 300, 185, 17}, "new MMX/PixelPtr");
        row("Button5", "Panel1", {8, 356, 185, 17}, "PixelPtr (original)");
        row("Button4", "Panel1", {8, 376, 185, 17}, "new MMX/PixelPtr");
        row("Button6", "Panel1", {8, 396, 185, 17}, "Gaussian Blur");
        row("Button10", "Panel1", {8, 440, 185, 17}, "PixelPtr (original)");
        row("Button11", "Panel1", {8, 460, 185, 17}, "new MMX/PixelPtr");
        row("Button12", "Panel1", {8, 480, 185, 17}, "Sharpen");
        row("Button8", "Panel1", {8, 524, 185, 17}, "Gaussian Blur");
        row("Button9", "Panel1", {8, 544, 185, 17}, "Edge Laplace");
    }
    void layout() {
        QFETCH(QString, name);
        QFETCH(QString, parent);
        QFETCH(QRect, geometry);
        QFETCH(QString, text);
        const auto form = MakeForm(true);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));

        const auto* control = form->findChild<QWidget*>(name);
        QVERIFY(control);
        // The parent matters because the geometry is relative to it: the same numbers under
        // another parent would be another place on the screen.
        QCOMPARE(control->parentWidget()->objectName(), parent);
        QCOMPARE(control->geometry(), geometry);
        if (const auto* label = qobject_cast<const QLabel*>(control)) QCOMPARE(label->text(), text);
        if (const auto* button = qobject_cast<const QPushButton*>(control)) {
            QCOMPARE(button->text(), text);
        }
    }

    // Group labels and buttons follow the panel's width; the panel and the view follow the
    // window's height, and the view its width.
    void anchors() {
        const auto form = MakeForm(true);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        // The window grows by 200 by 100, so the view goes from 599x600 to 799x700 while the panel
        // gains height only. The first comparison waits for the resize to arrive; the second can
        // then be immediate.
        form->resize(1000, 700);
        QTRY_COMPARE(form->Dest->geometry(), QRect(201, 0, 799, 700));
        QCOMPARE(form->Panel1->geometry(), QRect(0, 0, 201, 700));

        // The window never widens the panel, so it is resized directly. The 100 extra pixels go to
        // the buttons and group labels (185 to 285) and to the memo (199 to 299), while the wait
        // notice keeps its 185.
        form->Panel1->resize(301, 700);
        QTRY_COMPARE(form->Button9->geometry(), QRect(8, 544, 285, 17));
        QCOMPARE(form->Label3->geometry(), QRect(8, 508, 285, 17));
        QCOMPARE(form->Memo1->geometry(), QRect(1, 1, 299, 192));
        QCOMPARE(form->LabelWait->geometry(), QRect(8, 196, 185, 13));
    }

    void tabOrder() {
        const auto form = MakeForm(true);
        form->show();
        form->activateWindow();
        // Keyboard focus is given only within the active window, so activation has to be complete
        // before setFocus is checked.
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        form->Memo1->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), form->Memo1);
        QStringList walked;
        // Twelve presses visit the buttons and the thirteenth comes back to the memo. This also
        // shows that Tab leaves the memo instead of being typed into it. The order follows the
        // button numbers, not their places on the screen.
        for (int i = 0; i < 13; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            walked << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(walked, QStringList({"Button1", "Button2", "Button3", "Button4", "Button5",
                                      "Button6", "Button7", "Button8", "Button9", "Button10",
                                      "Button11", "Button12", "Memo1"}));
    }

    // What start-up writes and shows for the image.jpg it finds; every run then works on
    // what was loaded.
    void startup_data() {
        QTest::addColumn<QByteArray>("content");  // "missing": no file at all
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("box");  // a pattern; "" for no box
        // The text here only says that a box is expected. startup replaces it, because the real
        // message contains a temporary path that is known only at run time.
        QTest::newRow("missing") << QByteArray("missing") << QStringList()
                                 << QStringLiteral("open failure");
        QTest::newRow("zero bytes") << QByteArray() << QStringList({"Image(0x0)"}) << QString();
        // The decoder's error number is left open; the rest of the message has to match from start
        // to end.
        QTest::newRow("text file") << QByteArray("This is not a JPEG file.\n") << QStringList()
                                   << QStringLiteral("^Erreur JPEG #\\d+\\.$");
    }
    void startup() {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, lines);
        QFETCH(QString, box);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("image.jpg"));
        if (content != "missing") {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        } else {
            // The path and the system's message contain dots and other pattern characters, so the
            // whole text is escaped before it is anchored. Both values go into one arg call, so a
            // percent sign in the path is not taken for a placeholder.
            box = QStringLiteral("^%1$").arg(QRegularExpression::escape(
                QStringLiteral("Impossible d'ouvrir le fichier \"%1\". %2.")
                    .arg(path, QString::fromLocal8Bit(std::strerror(ENOENT)))));
        }

        // The window is never shown here: loading happens in the constructor, and click() works on
        // a hidden button.
        TForm1 form(QFile::encodeName(folder.path()).toStdString());
        QCOMPARE(Lines(form), lines);
        if (box.isEmpty()) {
            QCOMPARE(boxes_.size(), std::size_t{0});
        } else {
            QCOMPARE(boxes_.size(), std::size_t{1});
            QCOMPARE(boxes_[0].caption, QStringLiteral("Orvane Test"));
            QVERIFY2(QRegularExpression(box).match(boxes_[0].text).hasMatch(),
                     qPrintable(boxes_[0].text));
        }
        QVERIFY(form.Src.Bitmap(0).Empty());

        // The window works on, on an empty image.
        for (const TBenchmarkRun& run : BenchmarkRuns()) {
            ButtonNumber(form, run.button)->click();
            QVERIFY(Lines(form).last().startsWith(QString::fromUtf8(run.label.data())));
            QVERIFY(form.Dest->Bitmap().Empty());
        }
        // Each of the twelve runs adds one line to those from start-up, and the next check shows
        // that none of them raised a further box.
        QCOMPARE(Lines(form).size(), lines.size() + 12);
        QCOMPARE(boxes_.size(), box.isEmpty() ? 0u : 1u);
    }

    // The photograph next to the executable is found from any working directory, and a
    // decoy in the working directory is ignored.
    void photoNextToTheExecutable() {
        // The decoy has zero bytes, so reading it by mistake would show up as "Image(0x0)" instead
        // of the photograph's size.
        QTemporaryDir elsewhere;
        QFile decoy(elsewhere.filePath(QStringLiteral("image.jpg")));
        QVERIFY(decoy.open(QIODevice::WriteOnly));
        decoy.close();
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(elsewhere.path()));
        TForm1 form;
        // The working directory is put back before anything is checked. A failed check leaves the
        // function at once and would otherwise strand later tests in a folder that is about to be
        // deleted.
        QVERIFY(QDir::setCurrent(previous));

        QCOMPARE(Lines(form), QStringList({"Image(2560x1600)"}));
        QCOMPARE(boxes_.size(), std::size_t{0});
        const TBitmap32& source = form.Src.Bitmap(0);
        QCOMPARE(source.Width(), 2560);
        QCOMPARE(source.Height(), 1600);
        for (const TColor32 pixel : source.Pixels()) QCOMPARE(AlphaOf(pixel), 255);
    }

    void scanline() {
        // The source keeps its random alpha here, so the test can tell the border, copied with its
        // alpha, from the interior, where alpha becomes 255.
        const auto form = MakeForm(false);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        const TBitmap32& source = form->Src.Bitmap(0);
        const std::vector<TColor32> before = Snapshot(source);

        // The click returns only when the whole run is over, so the results can be read straight
        // away.
        QTest::mouseClick(form->Button2, Qt::LeftButton);
        QStringList lines = Lines(*form);
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0], QStringLiteral("Image(0x0)"));
        QVERIFY2(QRegularExpression(QStringLiteral("^Scanline=\\d+ms$")).match(lines[1]).hasMatch(),
                 qPrintable(lines[1]));
        QVERIFY(form->LabelWait->isHidden());
        QCOMPARE(Snapshot(source), before);

        const TBitmap32& result = form->Dest->Bitmap();
        QCOMPARE(result.Width(), kFixtureWidth);
        QCOMPARE(result.Height(), kFixtureHeight);
        // A 3x3 filter lacks neighbours on the outermost pixels, so these must equal the source.
        QCOMPARE(BorderDifference(result, source, 1), QString());
        // The interior is the source filtered once: 9 times the centre minus the eight
        // neighbours, per colour, limited to 0..255, alpha 255.
        for (int y = 1; y < kFixtureHeight - 1; ++y) {
            for (int x = 1; x < kFixtureWidth - 1; ++x) {
                // The sums need a signed type wider than a byte: they range from -8 x 255 = -2040
                // to 9 x 255 = 2295 before they are limited.
                int sums[3] = {0, 0, 0};
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        const TColor32 p = source.ReadPixel(x + dx, y + dy);
                        // The weights add up to 1, so an even area keeps its colour. A centre of
                        // 100 among neighbours of 90 gives 900 - 720 = 180; a centre of 200 among
                        // 100s gives 1000, which is cut to 255.
                        const int weight = dx == 0 && dy == 0 ? 9 : -1;
                        sums[0] += weight * RedOf(p);
                        sums[1] += weight * GreenOf(p);
                        sums[2] += weight * BlueOf(p);
                    }
                }
                for (int& sum : sums) sum = std::clamp(sum, 0, 255);
                QCOMPARE(result.ReadPixel(x, y), PackARGB(255, sums[0], sums[1], sums[2]));
            }
        }

        // A second run must add a line below the first one and leave the earlier lines untouched.
        QTest::mouseClick(form->Button2, Qt::LeftButton);
        const QStringList again = Lines(*form);
        QCOMPARE(again.size(), 3);
        QCOMPARE(again.first(2), lines);
        QVERIFY(again[2].startsWith(QStringLiteral("Scanline=")));
        QCOMPARE(boxes_.size(), std::size_t{0});
    }

    // The form times with the tick source it is given; the notice is painted before the
    // first reading and stays up while the run goes on.
    void fakeClock() {
        const auto form = MakeForm(true);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        PaintCounter noticePaints;
        form->LabelWait->installEventFilter(&noticePaints);
        // Starts 16 ticks before the 32-bit counter wraps. The first four readings end in F0, F7,
        // F8 and FF, and the fifth is 0, so the run goes on across the wrap.
        std::uint32_t now = 0xFFFFFFF0u;
        int readings = 0;
        bool noticeShown = true;
        form->SetTickSource([&] {
            // Once false this stays false, so one reading without the notice is enough to fail. As
            // the first reading is included, a paint that came only after timing had begun would
            // be caught.
            noticeShown = noticeShown && form->LabelWait->isVisible() && noticePaints.paints > 0;
            const std::uint32_t value = now;
            // Readings come in pairs: 7 ticks pass between start and stop, and 1 tick between a
            // stop and the next start, which must not be counted.
            now += (readings++ % 2 == 0) ? 7 : 1;
            return value;
        });
        form->Button2->click();
        // One hundred repetitions with two readings each. Every repetition lasts 7 ticks, so the
        // line has to say 7ms, the time of one repetition, and not the sum of 700.
        QCOMPARE(readings, 200);
        QVERIFY(noticeShown);
        QVERIFY(form->LabelWait->isHidden());
        QCOMPARE(Lines(*form).last(), QStringLiteral("Scanline=7ms"));
    }

    // During a run the notice is drawn red: every pixel that the notice changes in the panel
    // has a red hue, and its strokes are plain red.
    void noticeDrawnRed() {
        const auto form = MakeForm(true);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        const QRect place = form->LabelWait->geometry();
        QImage during;
        // The tick source is used as a way into the running benchmark: the first reading takes the
        // picture while the notice is up, and later ones skip it. The constant 0 makes every
        // measured time zero, which does not matter here.
        form->SetTickSource([&] {
            if (during.isNull()) during = form->Panel1->grab(place).toImage();
            return std::uint32_t{0};
        });
        form->Button1->click();
        QVERIFY(!during.isNull());
        // The same area once the notice is hidden, so any difference between the two pictures
        // comes from the notice.
        const QImage after = form->Panel1->grab(place).toImage();
        QCOMPARE(during.size(), after.size());

        int ink = 0;
        int plainRed = 0;
        for (int y = 0; y < during.height(); ++y) {
            for (int x = 0; x < during.width(); ++x) {
                const QColor drawn = during.pixelColor(x, y);
                const QColor behind = after.pixelColor(x, y);
                // The largest change in any one channel decides whether the notice touched this
                // pixel.
                const int change = std::max({std::abs(drawn.red() - behind.red()),
                                             std::abs(drawn.green() - behind.green()),
                                             std::abs(drawn.blue() - behind.blue())});
                if (change < 48) continue;  // edges blended into the background
                ++ink;
                // Red must lead both other channels. On a background of 240,240,240 a pixel half
                // covered by pure red is about 247,120,120: it leads by 127 and passes but is not
                // plain red, while grey or black text would lead by 0.
                QVERIFY2(drawn.red() - std::max(drawn.green(), drawn.blue()) >= 40,
                         qPrintable(
                             QStringLiteral("pixel %1,%2 is %3").arg(x).arg(y).arg(drawn.name())));
                if (drawn.red() >= 200 && drawn.green() < 60 && drawn.blue() < 60) ++plainRed;
            }
        }
        // Without these minimums a notice that drew nothing would pass, because every pixel would
        // be skipped above.
        QVERIFY2(ink >= 100, qPrintable(QString::number(ink)));
        QVERIFY2(plainRed >= 30, qPrintable(QString::number(plainRed)));
    }

    // Return and keypad Enter click the focused button, as Space does.
    void enterClicksFocusedButton_data() {
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("label");
        for (const TBenchmarkRun& run : BenchmarkRuns()) {
            // The length is passed along because the label is a view, which need not end in a zero
            // byte.
            const QString label =
                QString::fromUtf8(run.label.data(), static_cast<qsizetype>(run.label.size()));
            QTest::addRow("Button%d Return", run.button)
                << run.button << static_cast<int>(Qt::Key_Return) << label;
            QTest::addRow("Button%d Enter", run.button)
                << run.button << static_cast<int>(Qt::Key_Enter) << label;
        }
    }
    void enterClicksFocusedButton() {
        QFETCH(int, button);
        QFETCH(int, key);
        QFETCH(QString, label);
        const auto form = MakeForm(true);
        form->show();
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        QPushButton* target = ButtonNumber(*form, button);
        target->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), target);
        // The key goes to the focused widget, not to a named button. Keypad Enter is sent with the
        // keypad modifier, as a real keyboard reports it.
        QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key),
                        key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        const QStringList lines = Lines(*form);
        // One line from start-up and one from the run: the key must click the button exactly once.
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines[1].startsWith(label), qPrintable(lines[1]));
    }

    // Every button, in both forms, writes its line under its own label and leaves the
    // source's border (two pixels wide for 5x5) around a picture of the source's size.
    void everyButton_data() {
        QTest::addColumn<QString>("form");
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("border");  // 0: not defined ("MMX" on a fresh window)
        struct Row {
            int button;
            const char* label;
            int border;
        };
        // The labels are written out here instead of being taken from BenchmarkRuns, so a changed
        // label in the program is noticed. They are the memo's labels, which differ from the
        // button captions.
        const Row rows[] = {
            {1, "MMX=", 0},
            {2, "Scanline=", 1},
            {3, "PixelPtr=", 1},
            {7, "new MMX/PiwelPtr=", 1},
            {5, "Blur PixelPtr=", 1},
            {4, "Blur MMX/PPtr=", 1},
            {6, "Gaussian Blur=", 1},
            {10, "Sharp PixelPtr=", 1},
            {11, "Sharp MMX/PPtr=", 1},
            {12, "Sharpness=", 1},
            {8, "5x5 Blur=", 2},
            {9, "5x5 Laplace=", 2},
        };
        // Crosses both modes with the twelve buttons, which makes 24 rows.
        for (const char* mode : {"mmx", "plain"}) {
            for (const Row& row : rows) {
                QTest::addRow("%s Button%d", mode, row.button)
                    << QString::fromLatin1(mode) << row.button << QString::fromUtf8(row.label)
                    << row.border;
            }
        }
    }
    void everyButton() {
        QFETCH(QString, form);
        QFETCH(int, button);
        QFETCH(QString, label);
        QFETCH(int, border);
        const auto window = MakeForm(false);
        // The table has to be in place before the click, since the run takes its filters from it.
        window->SetVariantTable(TableNamed(form));
        const TBitmap32& source = window->Src.Bitmap(0);
        const std::vector<TColor32> before = Snapshot(source);
        ButtonNumber(*window, button)->click();

        const QStringList lines = Lines(*window);
        QCOMPARE(lines.size(), 2);
        const QRegularExpression line(
            QStringLiteral("^%1\\d+ms$").arg(QRegularExpression::escape(label)));
        QVERIFY2(line.match(lines[1]).hasMatch(), qPrintable(lines[1]));
        QCOMPARE(Snapshot(source), before);
        const TBitmap32& result = window->Dest->Bitmap();
        QCOMPARE(result.Width(), kFixtureWidth);
        QCOMPARE(result.Height(), kFixtureHeight);
        if (border > 0) QCOMPARE(BorderDifference(result, source, border), QString());
        // A run that merely copied the source would pass the size and border checks, so the
        // picture must also differ somewhere.
        QVERIFY(Snapshot(result) != before);
        QCOMPARE(boxes_.size(), std::size_t{0});
    }

    // On an opaque source the runs of one group leave the same picture. "MMX" keeps the
    // border of the run before it.
    void sameGroupSamePicture_data() {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QList<QList<int>>>("clicks");
        for (const char* mode : {"mmx", "plain"}) {
            // Each inner list is a click sequence in a window of its own. Button1 comes after
            // Button2 because it leaves the border alone: it then has the border of that run, and
            // the whole pictures can be compared.
            QTest::addRow("%s edge", mode)
                << QString::fromLatin1(mode) << QList<QList<int>>{{3}, {7}, {2}, {2, 1}};
            QTest::addRow("%s blur", mode)
                << QString::fromLatin1(mode) << QList<QList<int>>{{5}, {4}, {6}};
            QTest::addRow("%s sharpness", mode)
                << QString::fromLatin1(mode) << QList<QList<int>>{{10}, {11}, {12}};
        }
    }
    void sameGroupSamePicture() {
        QFETCH(QString, form);
        QFETCH(QList<QList<int>>, clicks);
        std::vector<std::vector<TColor32>> pictures;
        for (const QList<int>& sequence : clicks) {
            // A new window for each sequence keeps one picture from influencing the next; the
            // fixed seed gives all of them the same source.
            const auto window = MakeForm(true);
            window->SetVariantTable(TableNamed(form));
            for (int button : sequence) ButtonNumber(*window, button)->click();
            pictures.push_back(Snapshot(window->Dest->Bitmap()));
        }
        // Comparing each picture with the first is enough, since equality with it makes them all
        // equal to one another.
        for (std::size_t i = 1; i < pictures.size(); ++i) {
            QVERIFY2(pictures[i] == pictures[0],
                     qPrintable(QStringLiteral("clicks %1 differ from clicks %2")
                                    .arg(clicks[static_cast<qsizetype>(i)][0])
                                    .arg(clicks[0][0])));
        }
    }

    // An error inside a run goes to the error box: no line, the notice gone, the window
    // still working.
    void handlerError_data() {
        QTest::addColumn<QString>("thrown");  // "" for std::bad_alloc
        QTest::addColumn<QString>("text");
        QTest::newRow("out of memory") << QString() << QString::fromUtf8("Mémoire insuffisante.");
        // The error's text has no full stop, and the box is expected to add one.
        QTest::newRow("platform error")
            << QStringLiteral("Destination is nil") << QStringLiteral("Destination is nil.");
    }
    void handlerError() {
        QFETCH(QString, thrown);
        QFETCH(QString, text);
        g_failure = thrown.toStdString();
        // The failure comes in the third call, when the run is already under way with the notice
        // up, not at its very start.
        g_callsBeforeFailure = 3;

        const auto form = MakeForm(true);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        // A run record built by hand, with the failing function in place of a filter. It goes
        // straight to BenchmarkRun, as no button leads to it.
        form->BenchmarkRun({2, "Scanline", "edge", true, "Failing=", FailingCall, nullptr, nullptr,
                            "FailingCall"});
        QCOMPARE(boxes_.size(), std::size_t{1});
        QCOMPARE(boxes_[0].caption, QStringLiteral("Orvane Test"));
        QCOMPARE(boxes_[0].text, text);
        QCOMPARE(Lines(*form), QStringList({"Image(0x0)"}));
        QVERIFY(form->LabelWait->isHidden());

        // A real run afterwards must add its line and no second box, which shows that the failure
        // left nothing behind that blocks the window.
        QTest::mouseClick(form->Button3, Qt::LeftButton);
        QCOMPARE(Lines(*form).size(), 2);
        QVERIFY(Lines(*form).last().startsWith(QStringLiteral("PixelPtr=")));
        QCOMPARE(boxes_.size(), std::size_t{1});
    }
};

// Widgets need a QApplication, which this macro creates before it runs the slots. The class is
// declared in a source file, so its generated moc code has to be included after it.
QTEST_MAIN(TestForm)
#include "tst_form.moc"
