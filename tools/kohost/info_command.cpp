/*
 * Prints, for each named BMP file, its header fields and then what the module makes of it. The
 * command line is checked before the module is opened, and one session then serves all the files.
 * A file that cannot be read or loaded does not stop the run; it only turns the exit status into a
 * failure.
 */
#include <cstdio>

#include "tools/kohost/arguments.h"
#include "tools/kohost/bmp_header.h"
#include "tools/kohost/commands.h"
#include "tools/kohost/file_io.h"
#include "tools/kohost/image_limit.h"
#include "tools/kohost/pixel_formats.h"
#include "tools/kohost/session.h"

namespace kohost {
namespace {

void printHeader(const BmpHeader& h) {
    // The two type bytes are read as a little-endian number, so 'B' (0x42) followed by 'M' (0x4D)
    // gives 0x4D42.
    std::printf("  bfType           0x%04X%s\n", h.type, h.type == 0x4D42 ? " (\"BM\")" : "");
    std::printf("  bfSize           %u\n", h.fileSize);
    std::printf("  bfOffBits        %d\n", h.pixelOffset);
    std::printf("  biSize           %u\n", h.headerSize);
    std::printf("  biWidth          %d\n", h.width);
    // The sign is printed as stored, because it carries the row order: a height of -480 means 480
    // rows, the top one first.
    std::printf("  biHeight         %d%s\n", h.height, h.height < 0 ? " (top-down)" : "");
    std::printf("  biPlanes         %u\n", h.planes);
    std::printf("  biBitCount       %u\n", h.bitCount);
    std::printf("  biCompression    %d (%s)\n", h.compression, compressionName(h.compression).c_str());
    std::printf("  biSizeImage      %d\n", h.imageSize);
    std::printf("  biXPelsPerMeter  %d\n", h.xPelsPerMeter);
    std::printf("  biYPelsPerMeter  %d\n", h.yPelsPerMeter);
    std::printf("  biClrUsed        %d\n", h.colorsUsed);
    std::printf("  biClrImportant   %d\n", h.colorsImportant);
}

bool showFile(const Session& session, const std::string& name) {
    std::vector<std::uint8_t> file;
    std::string error;
    if (!readFile(name, &file, &error)) {
        // The status that fail returns is dropped on purpose: the caller works out the exit status
        // from the bool.
        fail(error);
        return false;
    }
    std::printf("%s: %zu bytes\n", name.c_str(), file.size());
    BmpHeader header;
    // A header that cannot be parsed is not an error here. The load below is still tried, so that
    // the module's own reason for refusing the file gets printed.
    if (readBmpHeader(file, &header)) printHeader(header);
    HostImage image;
    if (!loadBmp(session, file, 0, image)) {
        std::printf("  module           refuses it: %s\n", bmpRefusal(session, file).c_str());
        return false;
    }
    // This refers into the image that HostImage holds, so it must not be used once that goes out
    // of scope.
    const koImage& loaded = *image.get();
    std::printf("  module           loads it as %d x %d %s, %d x %d pixels per metre\n",
                loaded.width, loaded.height, formatName(loaded.format).c_str(),
                loaded.xResolution, loaded.yResolution);
    return true;
}

}  // namespace

int infoCommand(const GlobalOptions& options, const std::vector<std::string>& words) {
    const Arguments arguments(words, {});
    if (!arguments.ok()) return usageError("info", arguments.error());
    if (auto unknown = arguments.unknownOption({}); !unknown.empty()) {
        return usageError("info", "unknown option " + unknown);
    }
    if (arguments.positional().empty()) return usageError("info", "name at least one FILE");
    std::string error;
    auto session = Session::open(options.module, std::nullopt, &error);
    if (!session) return fail(error);
    bool allLoaded = true;
    for (const std::string& name : arguments.positional()) {
        // showFile has to stand on the left of &&. With the operands swapped, the first failure
        // would make the remaining files be skipped without a word.
        allLoaded = showFile(*session, name) && allLoaded;
    }
    return allLoaded ? exitOk : exitFailed;
}

}  // namespace kohost
