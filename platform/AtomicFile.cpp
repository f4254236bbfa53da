#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/Errors.h"

namespace orvane {
namespace {

// umask can only be read by setting it; nothing else in the program sets it.
mode_t CreationMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

TAtomicFile::TAtomicFile(std::filesystem::path target) : target_(std::move(target)) {
    const std::filesystem::path folder =
        target_.parent_path().empty() ? "." : target_.parent_path();
    // Hidden, and named after the target, so that one left by a killed process explains itself.
    std::string hidden = ".";
    hidden += target_.filename().string();
    hidden += ".XXXXXX";
    const std::string pattern = (folder / hidden).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    descriptor_ = ::mkostemp(name.data(), O_CLOEXEC);
    if (descriptor_ < 0) Fail("cannot create a file in its folder", errno);
    temporary_ = name.data();
}

TAtomicFile::~TAtomicFile() {
    if (descriptor_ >= 0) ::close(descriptor_);
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

void TAtomicFile::Write(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor_, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            Fail("cannot write", errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

void TAtomicFile::Commit() {
    if (::fchmod(descriptor_, CreationMode()) != 0) Fail("cannot set its mode", errno);
    // Data on the disk before the name: after a crash the rename never shows an empty file.
    if (::fsync(descriptor_) != 0) Fail("cannot write", errno);
    const int closed = ::close(descriptor_);
    descriptor_ = -1;
    if (closed != 0) Fail("cannot write", errno);
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
        Fail(errno == EISDIR ? "is a directory" : "cannot replace it", errno);
    }
    temporary_.clear();
    // The rename itself reaches the disk with the folder; the contents are whole either way,
    // so a folder that cannot be synced is no error.
    const std::filesystem::path folder =
        target_.parent_path().empty() ? "." : target_.parent_path();
    if (const int directory = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        directory >= 0) {
        ::fsync(directory);
        ::close(directory);
    }
}

void TAtomicFile::Fail(std::string_view what, int error) const {
    std::string message = target_.string() + ": " + std::string(what);
    if (error == EISDIR) throw EFileError(message);
    throw EFileError(message + " (" + std::strerror(error) + ")");
}

void WriteFileAtomically(const std::filesystem::path& target, std::string_view contents) {
    TAtomicFile file(target);
    file.Write(contents);
    file.Commit();
}

}  // namespace orvane
