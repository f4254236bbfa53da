#pragma once

#include <stdexcept>

namespace orvane {

// A call the library refuses, e.g. a preset index that names no preset.
class EConvolutionError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace orvane
