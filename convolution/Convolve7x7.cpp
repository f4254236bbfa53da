#include "convolution/Convolve7x7.h"

#include "convolution/PlainFilter.h"
#include "convolution/PlainVectors.h"

namespace orvane {

void Convolve7x7Divide(TBitmap32& destination, const TBitmap32& source,
                       const TConvolutionKernel7x7& kernel, std::int32_t tapCount,
                       std::int32_t bias) {
    if (&destination == &source) {
        return FilterFromCopy(source, [&](const TBitmap32& copy) {
            Convolve7x7Divide(destination, copy, kernel, tapCount, bias);
        });
    }
    if (const auto vectors = ActivePlainVectors().divide7x7;
        vectors != nullptr &&
        vectors(destination, source, kernel.taps.data(), kernel.divisor, bias)) {
        return;
    }
    const auto add = static_cast<std::uint32_t>(bias);
    plain::WithTruncatingDivision(kernel.divisor, [&](const auto divide) {
        FilterPlainSquare<7>(destination, source, kernel, [divide, add](std::uint32_t sum) {
            return divide(sum) + add;
        });
    });
}

}  // namespace orvane
