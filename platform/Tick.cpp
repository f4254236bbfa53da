/*
 * Cuts the steady clock's time since its epoch to whole milliseconds and keeps the low 32 bits.
 */
#include "platform/Tick.h"

#include <chrono>

namespace orvane {

std::uint32_t GetTickCount() noexcept {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(ms));
}

}  // namespace orvane
