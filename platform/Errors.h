// Errors raised by the platform layer. The window shows what() in its error box.
#pragma once

#include <stdexcept>

namespace orvane {

class EBitmapError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Any failure to turn a file into pixels: open failures, unknown formats, refused sizes.
class EPictureError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A fatal libjpeg error; code() is libjpeg's message code.
class EJpegError : public EPictureError {
  public:
    EJpegError(int code, const std::string& message) : EPictureError(message), code_(code) {}
    int code() const noexcept { return code_; }

  private:
    int code_;
};

// A file that cannot be written; the message names it and says why.
class EFileError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace orvane
