// The error box: what the window shows for an error that ends a handler or the window's
// creation. Stop icon, one OK button, the application's name (QCoreApplication::
// applicationName) as caption, the error's message as text.
#pragma once

#include <exception>
#include <functional>

#include <QString>

class QWidget;

namespace orvane {

// The message with a full stop appended when its last character's code is greater than
// that of '.'; "" stays "".
QString ErrorBoxText(const QString& message);

// The message of an error: what() read as UTF-8, a readable text for std::bad_alloc, a
// generic one for anything that is not a std::exception.
QString ErrorMessage(const std::exception_ptr& error);

struct TErrorBoxContent {
    QString caption;
    QString text;
};

// Replaces the modal box, e.g. to capture it in a test; an empty hook restores the box.
// Returns the hook it replaces.
using TErrorBoxHook = std::function<void(const TErrorBoxContent&)>;
TErrorBoxHook SetErrorBoxHook(TErrorBoxHook hook);

// Shows the box (or hands it to the hook) and returns when it is dismissed. Never throws.
void ShowErrorBox(const QString& message, QWidget* parent = nullptr) noexcept;
// For use inside a catch block: ShowErrorBox(ErrorMessage(std::current_exception())).
void ShowCurrentException(QWidget* parent = nullptr) noexcept;

}  // namespace orvane
