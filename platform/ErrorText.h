// What an error says to the user, in the window's error box and in the console benchmark.
#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace orvane::text {

// The message with a full stop appended when its last character's code is greater than that
// of '.' (any byte of a multi-byte UTF-8 character is); "" stays "".
std::string ErrorBoxText(std::string_view message);

// The message of an error: what() for a std::exception, a readable text for std::bad_alloc, a
// generic one for anything else.
std::string ErrorMessage(const std::exception_ptr& error);

}  // namespace orvane::text
