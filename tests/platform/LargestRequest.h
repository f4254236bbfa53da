// The largest single request made to operator new while one of these lives, in any thread.
// The bitmap and a picture file's bytes are allocated through operator new, so a load refused
// for the size it claims shows here as a small figure however large the claim. (libjpeg's
// buffers come from malloc, and are made only after the size check.)
#pragma once

#include <cstddef>

namespace orvane::test {

class LargestRequest {
  public:
    LargestRequest();
    ~LargestRequest();
    LargestRequest(const LargestRequest&) = delete;
    LargestRequest& operator=(const LargestRequest&) = delete;

    std::size_t Bytes() const;
};

}  // namespace orvane::test
