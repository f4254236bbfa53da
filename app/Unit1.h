// The main window: the results memo, the wait notice and the twelve benchmark buttons in a
// panel on the left, the image view of the last result on the right.
#pragma once

#include <QWidget>
#include <filesystem>

#include "platform/Bitmap32.h"
#include "runs/BenchmarkRuns.h"

class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace orvane {

class TImage32;

class TForm1 : public QWidget {
    Q_OBJECT

  public:
    // Loads the image.jpg that lies next to the executable.
    explicit TForm1(QWidget* parent = nullptr);
    // Loads image.jpg from the given folder instead (tests).
    explicit TForm1(const std::filesystem::path& imageFolder, QWidget* parent = nullptr);
    ~TForm1() override;

    // The controls, in the designer's order. The window owns them all.
    QFrame* Panel1 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QPushButton* Button1 = nullptr;
    TImage32* Dest = nullptr;
    TBitmap32List Src{1};
    QPushButton* Button2 = nullptr;
    QPushButton* Button3 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QPushButton* Button4 = nullptr;
    QPushButton* Button5 = nullptr;
    QPushButton* Button6 = nullptr;
    QPushButton* Button7 = nullptr;
    QLabel* Label3 = nullptr;
    QPushButton* Button8 = nullptr;
    QPushButton* Button9 = nullptr;
    QLabel* Label4 = nullptr;
    QPushButton* Button10 = nullptr;
    QPushButton* Button11 = nullptr;
    QPushButton* Button12 = nullptr;
    QLabel* LabelWait = nullptr;

    // Replaces the tick counter the runs are timed with (tests).
    void SetTickSource(TTickSource tick);
    // Runs the buttons through a table of the caller's instead of the program's (tests); the
    // table must outlive the window.
    void SetVariantTable(const TVariantTable& table);

    // Times one run and appends its result line; an error goes to the error box instead.
    void BenchmarkRun(const TBenchmarkRun& run);

  public slots:
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();
    void Button6Click();
    void Button7Click();
    void Button8Click();
    void Button9Click();
    void Button10Click();
    void Button11Click();
    void Button12Click();

  protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void CreateControls();
    void FormCreate(const std::filesystem::path& imageFolder);
    void LayOutWindow();
    void LayOutPanel();

    TTickSource tick_;
    const TVariantTable* table_ = &VariantTable;
    bool shownOnce_ = false;
};

}  // namespace orvane
