#include "GuardedPixels.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <new>

namespace orvane::testing {
namespace {

std::size_t PageSize() {
    static const std::size_t size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return size;
}

std::size_t WholePages(std::size_t bytes) {
    return (bytes + PageSize() - 1) / PageSize() * PageSize();
}

// Maps `room` bytes (whole pages) and one page more, and makes the page at `guardOffset`
// within the mapping inaccessible.
std::uint8_t* MapWithGuard(std::size_t room, std::size_t guardOffset) {
    const std::size_t length = room + PageSize();
    void* base = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) throw std::bad_alloc();
    auto* bytes = static_cast<std::uint8_t*>(base);
    if (mprotect(bytes + guardOffset, PageSize(), PROT_NONE) != 0) {
        munmap(base, length);
        throw std::bad_alloc();
    }
    return bytes;
}

void Unmap(std::uint8_t* base, std::size_t room) noexcept {
    // A failure here means the pointer or count is not one handed out: stop rather than leak
    // or unmap someone else's pages.
    if (munmap(base, room + PageSize()) != 0) std::abort();
}

// Room first, guard page last; the buffer ends where the room does.
void* AllocateEnd(std::size_t bytes) {
    const std::size_t room = WholePages(bytes);
    return MapWithGuard(room, room) + (room - bytes);
}

void ReleaseEnd(void* pixels, std::size_t bytes) noexcept {
    const std::size_t room = WholePages(bytes);
    Unmap(static_cast<std::uint8_t*>(pixels) - (room - bytes), room);
}

// Guard page first, room after it.
void* AllocateStart(std::size_t bytes) {
    return MapWithGuard(WholePages(bytes), 0) + PageSize();
}

void ReleaseStart(void* pixels, std::size_t bytes) noexcept {
    Unmap(static_cast<std::uint8_t*>(pixels) - PageSize(), WholePages(bytes));
}

}  // namespace

TPixelAllocator GuardedPixels(TGuardSide side) {
    if (side == TGuardSide::kEnd) return {&AllocateEnd, &ReleaseEnd};
    return {&AllocateStart, &ReleaseStart};
}

const char* GuardSideName(TGuardSide side) {
    return side == TGuardSide::kEnd ? "end" : "start";
}

}  // namespace orvane::testing
