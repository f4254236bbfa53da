// The error box: its text rule, the messages of errors, the hook and the real box.
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <new>
#include <stdexcept>

#include "platform/ErrorBox.h"

using namespace orvane;

// Lets QTest keep an exception_ptr in a data column and QFETCH take it out again.
Q_DECLARE_METATYPE(std::exception_ptr)

class TestErrorBox : public QObject {
    Q_OBJECT

  private slots:
    // The box takes its caption from the application name, which the hook test and the real box
    // test both expect to find.
    void initTestCase() { QApplication::setApplicationName(QStringLiteral("Box Title")); }

    void text_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("text");
        // The rows pin a rule on the last character alone: a code above that of '.' (0x2E) gets a
        // full stop, while one at or below it, or an empty message, leaves the text as it is.
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("letter") << "Erreur JPEG #42"
                                << "Erreur JPEG #42.";
        QTest::newRow("full stop") << "done."
                                   << "done.";
        // '/' is 0x2F and '-' is 0x2D, the two neighbours of '.', so these two rows fix the limit
        // exactly.
        QTest::newRow("'/' is above '.'") << "a/"
                                          << "a/.";
        QTest::newRow("'-' is below '.'") << "a-"
                                          << "a-";
        QTest::newRow("'!' is below '.'") << "wait!"
                                          << "wait!";
        // The quote is 0x22, below the full stop, so a message that ends in a quoted file name
        // gets nothing added.
        QTest::newRow("closing quote") << "fichier \"x\""
                                       << "fichier \"x\"";
        QTest::newRow("digit") << "#7"
                               << "#7.";
        QTest::newRow("accented") << QString::fromUtf8("Mémoire insuffisante é")
                                  << QString::fromUtf8("Mémoire insuffisante é.");
    }
    void text() {
        QFETCH(QString, message);
        QFETCH(QString, text);
        QCOMPARE(ErrorBoxText(message), text);
    }

    void message_data() {
        QTest::addColumn<std::exception_ptr>("error");
        QTest::addColumn<QString>("message");
        // Has a fixed text of its own, not what the exception's what() returns.
        QTest::newRow("out of memory") << std::make_exception_ptr(std::bad_alloc())
                                       << QString::fromUtf8("Mémoire insuffisante");
        // The accented letter shows that the bytes of what() are read as UTF-8.
        QTest::newRow("UTF-8 what()")
            << std::make_exception_ptr(
                   std::runtime_error("Impossible d'ouvrir le fichier \"/tmp/é\""))
            << QString::fromUtf8("Impossible d'ouvrir le fichier \"/tmp/é\"");
        // A thrown int has no what(), so a general text stands in.
        QTest::newRow("not a std::exception")
            << std::make_exception_ptr(42) << QStringLiteral("Erreur inconnue");
    }
    void message() {
        QFETCH(std::exception_ptr, error);
        QFETCH(QString, message);
        QCOMPARE(ErrorMessage(error), message);
    }

    void hookCapturesTheBox() {
        std::vector<TErrorBoxContent> shown;
        // The hook refers to the local vector, so it must be taken out before this function
        // returns.
        const TErrorBoxHook previous =
            SetErrorBoxHook([&](const TErrorBoxContent& box) { shown.push_back(box); });
        try {
            throw std::bad_alloc();
        } catch (...) {
            // Called inside the handler, where there is a current exception to show.
            ShowCurrentException();
        }
        ShowErrorBox(QStringLiteral("Erreur JPEG #53"));
        // Restores the earlier hook before the checks, because a failed check returns at once.
        // Getting back a non-empty hook shows that ours was installed.
        const TErrorBoxHook mine = SetErrorBoxHook(previous);
        QVERIFY(mine);

        QCOMPARE(shown.size(), std::size_t{2});
        QCOMPARE(shown[0].caption, QStringLiteral("Box Title"));
        QCOMPARE(shown[0].text, QString::fromUtf8("Mémoire insuffisante."));
        QCOMPARE(shown[1].text, QStringLiteral("Erreur JPEG #53."));
    }

    // Without a hook the box is a real modal message box: stop icon, OK only, the title.
    void realBox() {
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QString caption, text;
        QMessageBox::StandardButtons buttons;
        // Set up beforehand because ShowErrorBox blocks while the box is open. The timer fires in
        // the box's own event loop, reads the properties first and then clicks OK, which closes
        // the box and lets the test go on.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            icon = box->icon();
            caption = box->windowTitle();
            text = box->text();
            buttons = box->standardButtons();
            box->button(QMessageBox::Ok)->click();
        });
        ShowErrorBox(QStringLiteral("Destination is nil"));
        QCOMPARE(icon, QMessageBox::Critical);
        QCOMPARE(caption, QStringLiteral("Box Title"));
        QCOMPARE(text, QStringLiteral("Destination is nil."));
        QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    }
};

// Supplies the application object that the message box and the timer need.
QTEST_MAIN(TestErrorBox)
#include "tst_errorbox.moc"
