// The error box: what the window shows for an error that ends a handler or the window's
// creation. Stop icon, one OK button, the application's name (QCoreApplication::
// applicationName) as caption, the error's message as text.
#pragma once

#include <QString>
#include <exception>
#include <functional>

class QWidget;

namespace orvane {

// The rules of platform/ErrorText.h, for Qt strings.
QString ErrorBoxText(const QString& message);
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
