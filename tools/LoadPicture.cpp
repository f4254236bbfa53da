// Loads one picture file as the window's start-up does and prints the first results line, or
// the error box's message. For measuring the loader (time, peak memory) and trying files by
// hand: orvane-load-picture FILE
#include <cstdio>
#include <exception>

#include "platform/PictureLoader.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    orvane::TBitmap32 bitmap;
    try {
        orvane::LoadPictureFromFile(bitmap, argv[1]);
    } catch (const std::exception& e) {
        std::printf("%s\n", e.what());
        return 1;
    }
    std::printf("Image(%dx%d)\n", bitmap.Width(), bitmap.Height());
    return 0;
}
