#include "app/Unit1.h"

#include <QEvent>
#include <QFontDatabase>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <array>
#include <utility>

#include "platform/ErrorBox.h"
#include "platform/ExecutableFolder.h"
#include "platform/ImageView.h"
#include "platform/PictureLoader.h"
#include "platform/Tick.h"

namespace orvane {
namespace {

// Qt sizes a window without its frame: the outer size where there is no window manager
// (offscreen, a bare X server); a window manager adds its frame around it.
constexpr int kClientWidth = 800;
constexpr int kClientHeight = 600;
constexpr int kPanelWidth = 201;
// Anchored controls keep this distance to the panel's right edge: 201 - (8 + 185).
constexpr int kRightMargin = 8;
constexpr int kControlLeft = 8;
constexpr int kControlWidth = 185;
constexpr int kButtonHeight = 17;

// The design's font is the 8-point "MS Sans Serif" bitmap font of Windows: 11 pixels to the em,
// narrow enough that "Test 100 times the Sharpness function." stays on the one line Label4
// shows above Button10. Where it is missing, an outline sans at 11 pixels is too wide for that
// (Liberation Sans needs 189 pixels where the box has 185, DejaVu Sans 214). Liberation Sans,
// Arial's widths, at 10 pixels puts every caption whole in its box. Pixels rather than points:
// the boxes are in pixels, so the captions fit at any screen density.
QFont FormFont() {
    if (QFontDatabase::hasFamily(QStringLiteral("MS Sans Serif"))) {
        QFont font(QStringLiteral("MS Sans Serif"));
        font.setPointSize(8);
        return font;
    }
    QFont font;
    font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arimo")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(10);
    return font;
}

}  // namespace

TForm1::TForm1(QWidget* parent) : TForm1(ExecutableFolder(), parent) {}

TForm1::TForm1(const std::filesystem::path& imageFolder, QWidget* parent)
    : QWidget(parent), tick_(GetTickCount) {
    CreateControls();
    FormCreate(imageFolder);
}

TForm1::~TForm1() = default;

void TForm1::CreateControls() {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("The Orvane Convolution Benchmark..."));
    setMinimumSize(kClientWidth, kClientHeight);
    resize(kClientWidth, kClientHeight);
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    const QFont font = FormFont();
    setFont(font);

    auto name = [](QWidget* widget, const char* objectName) {
        widget->setObjectName(QString::fromLatin1(objectName));
        return widget;
    };

    Panel1 = new QFrame(this);
    name(Panel1, "Panel1");
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setLineWidth(1);

    Memo1 = new QPlainTextEdit(Panel1);
    name(Memo1, "Memo1");
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab walks on to the buttons instead of typing a tab character.
    Memo1->setTabChangesFocus(true);

    Dest = new TImage32(this);
    name(Dest, "Dest");
    Dest->setBackgroundRole(QPalette::Button);

    auto makeLabel = [&](QLabel*& label, const char* objectName, const QString& caption, int top,
                         int height) {
        label = new QLabel(caption, Panel1);
        name(label, objectName);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setGeometry(kControlLeft, top, kControlWidth, height);
        // On the Button background the labels would take the ButtonText colour; captions
        // are drawn in the window-text colour, and the notice's red is set there.
        label->setForegroundRole(QPalette::WindowText);
    };
    makeLabel(LabelWait, "LabelWait", QStringLiteral("Please wait, Test is runing..."), 196, 13);
    QFont waitFont = font;
    waitFont.setBold(true);
    LabelWait->setFont(waitFont);
    QPalette waitPalette = LabelWait->palette();
    waitPalette.setColor(QPalette::WindowText, Qt::red);
    LabelWait->setPalette(waitPalette);
    LabelWait->hide();

    makeLabel(Label1, "Label1",
              QStringLiteral("Test 100 times the convolution function \"find Edge\"."), 210, 33);
    makeLabel(Label2, "Label2", QStringLiteral("Test 100 times the convolution function \"Blur\"."),
              328, 33);
    makeLabel(Label4, "Label4", QStringLiteral("Test 100 times the Sharpness function."), 424, 33);
    makeLabel(Label3, "Label3", QStringLiteral("Test 100 times the 5x5 functions."), 508, 17);
    for (QLabel* label : {Label1, Label2, Label3, Label4}) label->setWordWrap(true);

    using Handler = void (TForm1::*)();
    struct ButtonPlace {
        QPushButton* TForm1::*member;
        int number;
        int top;
        Handler handler;
    };
    const std::array<ButtonPlace, 12> buttons{{
        {&TForm1::Button1, 1, 240, &TForm1::Button1Click},
        {&TForm1::Button2, 2, 260, &TForm1::Button2Click},
        {&TForm1::Button3, 3, 280, &TForm1::Button3Click},
        {&TForm1::Button4, 4, 376, &TForm1::Button4Click},
        {&TForm1::Button5, 5, 356, &TForm1::Button5Click},
        {&TForm1::Button6, 6, 396, &TForm1::Button6Click},
        {&TForm1::Button7, 7, 300, &TForm1::Button7Click},
        {&TForm1::Button8, 8, 524, &TForm1::Button8Click},
        {&TForm1::Button9, 9, 544, &TForm1::Button9Click},
        {&TForm1::Button10, 10, 440, &TForm1::Button10Click},
        {&TForm1::Button11, 11, 460, &TForm1::Button11Click},
        {&TForm1::Button12, 12, 480, &TForm1::Button12Click},
    }};
    QWidget* previous = Memo1;
    for (const ButtonPlace& place : buttons) {
        const TBenchmarkRun& run = BenchmarkRunForButton(place.number);
        QPushButton*& button = this->*place.member;
        button = new QPushButton(
            QString::fromUtf8(run.caption.data(), static_cast<qsizetype>(run.caption.size())),
            Panel1);
        button->setObjectName(QStringLiteral("Button%1").arg(place.number));
        button->setGeometry(kControlLeft, place.top, kControlWidth, kButtonHeight);
        button->setAutoDefault(false);
        button->installEventFilter(this);
        connect(button, &QPushButton::clicked, this, place.handler);
        setTabOrder(previous, button);
        previous = button;
    }

    Panel1->installEventFilter(this);
    // A hidden window gets its resize events only when shown; lay out now as well.
    LayOutWindow();
    LayOutPanel();
}

void TForm1::LayOutWindow() {
    Panel1->setGeometry(0, 0, kPanelWidth, height());
    Dest->setGeometry(kPanelWidth, 0, width() - kPanelWidth, height());
}

void TForm1::LayOutPanel() {
    const int width = Panel1->width();
    Memo1->setGeometry(1, 1, width - 2, 192);
    const int anchoredWidth = width - kControlLeft - kRightMargin;
    for (QWidget* control : {static_cast<QWidget*>(Label1), static_cast<QWidget*>(Label2),
                             static_cast<QWidget*>(Label3), static_cast<QWidget*>(Label4)}) {
        control->resize(anchoredWidth, control->height());
    }
    for (QPushButton* button : {Button1, Button2, Button3, Button4, Button5, Button6, Button7,
                                Button8, Button9, Button10, Button11, Button12}) {
        button->resize(anchoredWidth, button->height());
    }
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Panel1 && event->type() == QEvent::Resize) LayOutPanel();
    // Return and keypad Enter click the focused button, as Space does; Qt leaves them to
    // dialogs' default buttons.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<const QKeyEvent*>(event)->key();
        auto* button = qobject_cast<QPushButton*>(watched);
        if (button && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            button->click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    LayOutWindow();
}

void TForm1::showEvent(QShowEvent* event) {
    if (!shownOnce_ && isWindow()) {
        shownOnce_ = true;
        if (const QScreen* screen = this->screen()) {
            const QRect available = screen->availableGeometry();
            const QSize outer = frameGeometry().size();
            move(available.x() + (available.width() - outer.width()) / 2,
                 available.y() + (available.height() - outer.height()) / 2);
        }
    }
    QWidget::showEvent(event);
}

void TForm1::FormCreate(const std::filesystem::path& imageFolder) {
    try {
        TBitmap32& source = Src.Bitmap(0);
        LoadPictureFromFile(source, imageFolder / "image.jpg");
        Memo1->appendPlainText(
            QStringLiteral("Image(%1x%2)").arg(source.Width()).arg(source.Height()));
    } catch (...) {
        // The window is not shown yet; the box stands on its own.
        ShowCurrentException(nullptr);
    }
}

void TForm1::SetTickSource(TTickSource tick) {
    tick_ = std::move(tick);
}

void TForm1::SetVariantTable(const TVariantTable& table) {
    table_ = &table;
}

void TForm1::BenchmarkRun(const TBenchmarkRun& run) {
    try {
        // The event loop does not run until the handler returns: paint the notice now.
        LabelWait->show();
        LabelWait->repaint();
        const std::uint32_t average = RunBenchmark(run, Dest->Bitmap(), Src, tick_, *table_);
        LabelWait->hide();
        Memo1->appendPlainText(QString::fromStdString(ResultLine(run.label, average)));
    } catch (...) {
        // No test is running any more, whatever ended this one.
        LabelWait->hide();
        ShowCurrentException(this);
    }
}

void TForm1::Button1Click() {
    BenchmarkRun(BenchmarkRunForButton(1));
}
void TForm1::Button2Click() {
    BenchmarkRun(BenchmarkRunForButton(2));
}
void TForm1::Button3Click() {
    BenchmarkRun(BenchmarkRunForButton(3));
}
void TForm1::Button4Click() {
    BenchmarkRun(BenchmarkRunForButton(4));
}
void TForm1::Button5Click() {
    BenchmarkRun(BenchmarkRunForButton(5));
}
void TForm1::Button6Click() {
    BenchmarkRun(BenchmarkRunForButton(6));
}
void TForm1::Button7Click() {
    BenchmarkRun(BenchmarkRunForButton(7));
}
void TForm1::Button8Click() {
    BenchmarkRun(BenchmarkRunForButton(8));
}
void TForm1::Button9Click() {
    BenchmarkRun(BenchmarkRunForButton(9));
}
void TForm1::Button10Click() {
    BenchmarkRun(BenchmarkRunForButton(10));
}
void TForm1::Button11Click() {
    BenchmarkRun(BenchmarkRunForButton(11));
}
void TForm1::Button12Click() {
    BenchmarkRun(BenchmarkRunForButton(12));
}

}  // namespace orvane
