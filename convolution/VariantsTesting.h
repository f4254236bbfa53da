// Test seam: installs a hand-made table, e.g. of recording routines, to watch the dispatchers.
// The next SelectConvolutionVariants restores a real one.
#pragma once

#include "convolution/Variants.h"

namespace orvane {

void ReplaceVariantTableForTesting(const TVariantTable& table);

}  // namespace orvane
