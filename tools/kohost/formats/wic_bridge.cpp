// Until kohost.exe is built on the image libraries too, it reads through the Windows
// Imaging Component: its readers behind the readers' interface, describing a file by
// its stated header. It gives no orientation, profile, ink or frames past the first.
#include "tools/kohost/formats/header_scan.h"
#include "tools/kohost/formats/picture_file.h"

namespace kohost {

// The readers that take no options are declared here rather than through a header, so a change to
// their signatures has to be repeated in these lines.
bool readPng(const std::vector<std::uint8_t>& bytes, Picture* picture, std::string* error);
bool readJpeg(const std::vector<std::uint8_t>& bytes, Picture* picture, std::string* error);
bool readGif(const std::vector<std::uint8_t>& bytes, Picture* picture, std::string* error);
bool readTiff(const std::vector<std::uint8_t>& bytes, Picture* picture, std::string* error);

namespace {

// The three-argument readers have no way to ask for a frame, so any other request has to stop
// here. Frames count from zero: frame 0 passes, while frame 1 of a multi-page TIFF sets the error
// and returns false.
bool firstFrameOnly(const ReadOptions& options, std::string* error) {
    if (options.frame == 0) return true;
    *error = "this build reads the first frame only";
    return false;
}

bool describeStated(PictureType type, const std::vector<std::uint8_t>& bytes,
                    PictureDescription* description, std::string* error) {
    const StatedHeader stated = scanHeader(type, bytes);
    // The range check has to come before the casts below. A stated width of 4294967297 would
    // otherwise wrap to 1 and pass as a real size.
    if (!stated.sized || stated.width > UINT32_MAX || stated.height > UINT32_MAX) {
        *error = std::string("not a readable ") + typeName(type);
        return false;
    }
    // Only the two sizes are written, and only on success; anything else in the description stays
    // as the caller left it.
    description->width = static_cast<std::uint32_t>(stated.width);
    description->height = static_cast<std::uint32_t>(stated.height);
    return true;
}

}  // namespace

bool readPng(const std::vector<std::uint8_t>& bytes, const ReadOptions& options, Picture* picture,
             std::string* error) {
    // The && keeps the reader from running after a refused frame, so the picture stays untouched
    // and the error is the one firstFrameOnly wrote. Three arguments select the overload declared
    // at the top, so this does not call itself. The other formats work the same way.
    return firstFrameOnly(options, error) && readPng(bytes, picture, error);
}
bool readJpeg(const std::vector<std::uint8_t>& bytes, const ReadOptions& options, Picture* picture,
              std::string* error) {
    return firstFrameOnly(options, error) && readJpeg(bytes, picture, error);
}
bool readGif(const std::vector<std::uint8_t>& bytes, const ReadOptions& options, Picture* picture,
             std::string* error) {
    return firstFrameOnly(options, error) && readGif(bytes, picture, error);
}
bool readTiff(const std::vector<std::uint8_t>& bytes, const ReadOptions& options, Picture* picture,
              std::string* error) {
    return firstFrameOnly(options, error) && readTiff(bytes, picture, error);
}

bool describePng(const std::vector<std::uint8_t>& bytes, PictureDescription* description,
                 std::string* error) {
    return describeStated(PictureType::png, bytes, description, error);
}
bool describeJpeg(const std::vector<std::uint8_t>& bytes, PictureDescription* description,
                  std::string* error) {
    return describeStated(PictureType::jpeg, bytes, description, error);
}
bool describeGif(const std::vector<std::uint8_t>& bytes, PictureDescription* description,
                 std::string* error) {
    return describeStated(PictureType::gif, bytes, description, error);
}
bool describeTiff(const std::vector<std::uint8_t>& bytes, PictureDescription* description,
                  std::string* error) {
    return describeStated(PictureType::tiff, bytes, description, error);
}

}  // namespace kohost
