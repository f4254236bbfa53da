// Replaces the global operator new and delete of the test program. In a file of their own, so
// the compiler does not inline the replacements where it would see free() meet operator new.
#include "LargestRequest.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> gCounting{false};
std::atomic<std::size_t> gLargest{0};

void Note(std::size_t size) {
    if (!gCounting.load(std::memory_order_relaxed)) return;
    std::size_t largest = gLargest.load(std::memory_order_relaxed);
    while (size > largest && !gLargest.compare_exchange_weak(largest, size)) {
    }
}

}  // namespace

namespace orvane::test {

LargestRequest::LargestRequest() {
    gLargest = 0;
    gCounting = true;
}
LargestRequest::~LargestRequest() {
    gCounting = false;
}
std::size_t LargestRequest::Bytes() const {
    return gLargest.load();
}

}  // namespace orvane::test

// The array and nothrow forms of the standard library call these.
void* operator new(std::size_t size) {
    Note(size);
    if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    Note(size);
    const auto align = static_cast<std::size_t>(alignment);
    if (size > SIZE_MAX - align) throw std::bad_alloc();
    // aligned_alloc wants a multiple of the alignment.
    if (void* block = std::aligned_alloc(align, (size + align - 1) / align * align)) return block;
    throw std::bad_alloc();
}
void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete(void* block, std::align_val_t) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t, std::align_val_t) noexcept {
    std::free(block);
}
