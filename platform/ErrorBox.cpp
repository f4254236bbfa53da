/*
 * Shows an error in a modal box, or passes its caption and text to an installed hook instead.
 * ShowCurrentException turns the exception being handled into a message for ShowErrorBox, which
 * adds the caption and any closing full stop. The wording comes from the text namespace; only the
 * string conversion is done here.
 */
#include "platform/ErrorBox.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <utility>

#include "platform/ErrorText.h"

namespace orvane {
namespace {

TErrorBoxHook& Hook() {
    // Built on first use, so a hook can be set even during static initialisation.
    static TErrorBoxHook hook;
    return hook;
}

}  // namespace

QString ErrorBoxText(const QString& message) {
    return QString::fromStdString(text::ErrorBoxText(message.toStdString()));
}

QString ErrorMessage(const std::exception_ptr& error) {
    return QString::fromStdString(text::ErrorMessage(error));
}

TErrorBoxHook SetErrorBoxHook(TErrorBoxHook hook) {
    return std::exchange(Hook(), std::move(hook));
}

void ShowErrorBox(const QString& message, QWidget* parent) noexcept {
    try {
        const TErrorBoxContent content{QCoreApplication::applicationName(), ErrorBoxText(message)};
        if (Hook()) {
            Hook()(content);
            return;
        }
        QMessageBox box(QMessageBox::Critical, content.caption, content.text, QMessageBox::Ok,
                        parent);
        box.exec();
    } catch (...) {
        // Out of memory even for the box: the error cannot be shown, and the window must
        // go on.
    }
}

void ShowCurrentException(QWidget* parent) noexcept {
    QString message;
    try {
        message = ErrorMessage(std::current_exception());
    } catch (...) {
        // Building the message can itself throw; nothing may leave a noexcept function, so no box
        // appears.
        return;
    }
    ShowErrorBox(message, parent);
}

}  // namespace orvane
