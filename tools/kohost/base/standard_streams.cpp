// SPDX-License-Identifier: MIT
#include "tools/kohost/base/standard_streams.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "tools/kohost/base/terminal_text.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "fileutil/system_error.h"

namespace kohost {
namespace {

// Windows opens the standard streams in text mode, which would change line ends.
void makeBinary(std::FILE* stream) {
#ifdef _WIN32
    _setmode(_fileno(stream), _O_BINARY);
#else
    (void)stream;
#endif
}

}  // namespace

bool isStandardStream(const std::filesystem::path& name) { return name == "-"; }

bool readBoundedStandardInput(StreamBound bound, std::vector<std::uint8_t>* bytes,
                              std::string* error) {
    makeBinary(stdin);
    bytes->clear();
    // The head first: it says how much of the stream can matter, so that an endless
    // stream (/dev/zero) or one claiming a picture beyond the limit is refused early.
    const auto readUpTo = [&](std::uint64_t end) {
        std::uint8_t chunk[65536];
        while (bytes->size() < end) {
            const auto wanted = static_cast<std::size_t>(
                std::min<std::uint64_t>(sizeof chunk, end - bytes->size()));
            const std::size_t count = std::fread(chunk, 1, wanted, stdin);
            bytes->insert(bytes->end(), chunk, chunk + count);
            if (count < wanted) return false;  // the end, or an error
        }
        return true;
    };
    std::uint64_t end = streamHeadBytes;
    if (readUpTo(streamHeadBytes)) {
        if (!bound(*bytes, &end, error)) return false;
        // What lies beyond the bound is no part of the picture and stays unread; a
        // stream that may run to the largest file is refused once it passes it.
        if (readUpTo(end) && end >= INT32_MAX && readUpTo(end + 1)) {
            *error = "it is larger than 2 GiB, the most a BMP file can be";
            return false;
        }
    }
    if (std::ferror(stdin)) {
        *error = "cannot read it: " + fileutil::errnoText(errno);
        return false;
    }
    return true;
}

bool writeStandardOutput(std::string_view bytes, std::string* error) {
    makeBinary(stdout);
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() ||
        std::fflush(stdout) != 0) {
        *error = "cannot write standard output";
        if (errno != 0) *error += ": " + fileutil::errnoText(errno);
        return false;
    }
    return true;
}

void printConverted(bool quiet, const std::string& output, const std::string& message) {
    if (quiet) return;
    if (isStandardStream(output)) {
        std::fprintf(stderr, "standard output: %s\n", terminalText(message).c_str());
    } else {
        std::printf("%s: %s\n", terminalText(output).c_str(), terminalText(message).c_str());
    }
}

}  // namespace kohost
