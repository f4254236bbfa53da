/*
 * Reads a picture file whole into memory and hands the bytes to the decoder its extension selects.
 * The file is read before the extension is looked up, so a missing file is reported as such even
 * when its extension is unknown. The target is not touched until both steps succeed, so a failure
 * in either leaves its old picture in place.
 */
#include "platform/PictureLoader.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/Errors.h"
#include "platform/JpegDecoder.h"

namespace orvane {
namespace {

using PictureDecoder = void (*)(std::span<const std::uint8_t>, TBitmap32&);

struct DecoderEntry {
    const char* extension;
    PictureDecoder decode;
};

// Lookup uses lower case without the dot, so entries must be written that way. The pointer type
// selects DecodeJpeg's two-argument overload, which applies the default pixel limit.
constexpr DecoderEntry kDecoders[] = {{"jpeg", DecodeJpeg}, {"jpg", DecodeJpeg}};

[[noreturn]] void ThrowOpenError(const std::filesystem::path& path, const std::string& reason) {
    throw EPictureError("Impossible d'ouvrir le fichier \"" + path.string() + "\". " + reason);
}

class FileHandle {
  public:
    explicit FileHandle(int fd) : fd_(fd) {}
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    // Closing the descriptor also drops the lock held on it, including when an exception unwinds.
    ~FileHandle() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }

  private:
    int fd_;
};

PictureDecoder DecoderFor(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    if (!extension.empty() && extension.front() == '.') extension.erase(0, 1);
    // The original spelling is kept for the error message: "photo.JPG" gives "JPG" there and "jpg"
    // for the lookup.
    std::string lower = extension;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const auto& entry : kDecoders) {
        if (lower == entry.extension) return entry.decode;
    }
    throw EPictureError("Extension de fichier image inconnue (." + extension + ")");
}

// Opens read-only and holds a shared lock while the file is read: writers that lock the
// file wait, and a file locked for writing elsewhere cannot be opened, the nearest this
// system comes to denying other writers.
std::vector<std::uint8_t> ReadWholeFile(const std::filesystem::path& path) {
    // O_NONBLOCK: a FIFO named like the picture must not hang the open.
    FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (file.get() < 0) ThrowOpenError(path, std::strerror(errno));
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) ThrowOpenError(path, std::strerror(errno));
    if (S_ISDIR(info.st_mode)) ThrowOpenError(path, std::strerror(EISDIR));
    // The size limit and the buffer below rely on st_size, which gives a content length for
    // regular files.
    if (!S_ISREG(info.st_mode)) ThrowOpenError(path, "Not a regular file");
    // LOCK_NB makes a conflicting lock an immediate error instead of a wait.
    if (::flock(file.get(), LOCK_SH | LOCK_NB) != 0) ThrowOpenError(path, std::strerror(errno));
    if (static_cast<std::uint64_t>(info.st_size) > kMaxPictureFileBytes) {
        throw EPictureError("Fichier image trop volumineux \"" + path.string() + "\" (" +
                            std::to_string(info.st_size) + " octets)");
    }

    std::vector<std::uint8_t> data(static_cast<std::size_t>(info.st_size));
    std::size_t filled = 0;
    // A read may return fewer bytes than asked, so each pass continues where the last stopped;
    // bytes appended after fstat are left out.
    while (filled < data.size()) {
        const ssize_t got = ::read(file.get(), data.data() + filled, data.size() - filled);
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            ThrowOpenError(path, std::strerror(errno));
        }
        if (got == 0) break;  // the file shrank while we read it
        filled += static_cast<std::size_t>(got);
    }
    data.resize(filled);
    return data;
}

}  // namespace

void LoadPictureFromFile(TBitmap32& target, const std::filesystem::path& path) {
    const std::vector<std::uint8_t> data = ReadWholeFile(path);
    const PictureDecoder decode = DecoderFor(path);
    // The extension has been checked by now, so an empty file of an unknown type still throws.
    if (data.empty()) {
        target.Resize(0, 0);
        return;
    }
    decode(data, target);
}

}  // namespace orvane
