// A file replaced whole or not at all: whoever reads it, even after a crash or a full disk
// mid-write, finds the old contents or the new, never part of them.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace orvane {

// The new contents go to a temporary file beside the target (so the rename stays within one
// file system), are flushed to the disk, then renamed over the target. Until Commit, the
// target is untouched; an object destroyed without Commit, by an error or an exception on the
// way, removes its temporary file. Errors throw EFileError naming the target.
class TAtomicFile {
  public:
    explicit TAtomicFile(std::filesystem::path target);
    ~TAtomicFile();
    TAtomicFile(const TAtomicFile&) = delete;
    TAtomicFile& operator=(const TAtomicFile&) = delete;

    void Write(std::string_view bytes);
    // Readable as a file the program had created itself (0666 less the umask), unlike the
    // temporary file's owner-only mode.
    void Commit();

  private:
    [[noreturn]] void Fail(std::string_view what, int error) const;

    std::filesystem::path target_;
    std::string temporary_;
    int descriptor_ = -1;
};

void WriteFileAtomically(const std::filesystem::path& target, std::string_view contents);

}  // namespace orvane
