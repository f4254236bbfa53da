// Loads one picture file as the window's start-up does and prints the first results line, or
// the error box's message. For measuring the loader (time, peak memory) and trying files by
// hand: orvane-load-picture FILE
#include <cstdio>
#include <cstring>
#include <exception>

#include "platform/PictureLoader.h"

namespace {

void PrintUsage(std::FILE* to, const char* program) {
    std::fprintf(to,
                 "usage: %s [--] FILE\n"
                 "Loads FILE as the benchmark loads its image.jpg and prints Image(WxH), or the\n"
                 "message of the error that stopped the load (exit status 1).\n",
                 program);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        PrintUsage(stdout, argv[0]);
        return 0;
    }
    // "--" lets a file whose name starts with a dash through.
    const bool dashes = argc == 3 && std::strcmp(argv[1], "--") == 0;
    if (argc != 2 && !dashes) {
        PrintUsage(stderr, argv[0]);
        return 2;
    }
    const char* file = argv[argc - 1];
    if (!dashes && file[0] == '-') {
        std::fprintf(stderr, "%s: unknown option %s\n", argv[0], file);
        PrintUsage(stderr, argv[0]);
        return 2;
    }
    orvane::TBitmap32 bitmap;
    try {
        orvane::LoadPictureFromFile(bitmap, file);
    } catch (const std::exception& e) {
        std::printf("%s\n", e.what());
        return 1;
    }
    std::printf("Image(%dx%d)\n", bitmap.Width(), bitmap.Height());
    return 0;
}
