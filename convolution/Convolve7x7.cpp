/*
 * Hands FilterPlainSquare a finish step that divides each channel's wrapped sum and only then adds
 * the bias.
 */
#include "convolution/Convolve7x7.h"

#include "convolution/PlainFilter.h"

namespace orvane {

void Convolve7x7Divide(TBitmap32& destination, const TBitmap32& source,
                       const TConvolutionKernel7x7& kernel, std::int32_t, std::int32_t bias) {
    // Unsigned, so a negative bias wraps: -1 becomes 0xFFFFFFFF, and adding it lowers the quotient
    // by one.
    const auto add = static_cast<std::uint32_t>(bias);
    plain::WithTruncatingDivision(kernel.divisor, [&](const auto divide) {
        FilterPlainSquare<7>(destination, source, kernel,
                             [divide, add](std::uint32_t sum) { return divide(sum) + add; });
    });
}

}  // namespace orvane
