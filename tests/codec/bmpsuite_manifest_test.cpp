// SPDX-License-Identifier: MIT
// The bmpsuite images against the checked-in table of what the module answers for each:
// inspect's answer, and for the classic load and the load of every kind in each pixel
// format, a hash of the pixels or the refusal's code and message. With
// KOBMP_MANIFEST_DUMP=FOLDER the test writes what it finds there instead of comparing
// (results.tsv, and each RGBA load's pixels), for tests/codec/bmpsuite_manifest.py.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <kobmp/refhost.h>
#include "codec/pixel_layout.h"
#include "module/module_entry.h"
#include "tests/support/host_fixture.h"

namespace kobmp::test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Turns the module's answers for the .bmp files in the g, q and b folders into rows of text, then
// compares those rows with the manifest or writes them out. The fixture's measure drives this: it
// reads a file, calls inspect once and load for each kind and format, and collects the Rows. A Row
// and a manifest line meet through the same tab-joined key. Since results are compared as plain
// strings, whatever goes into them must come out the same on each run.
constexpr std::uint8_t poison = 0xCD;  // unwritten pixels hash alike on every run
// The 0 names none of the PF_ formats. The result text records image->format rather than the
// request, so the format the module settles on is compared too.
constexpr std::int32_t formats[] = {0, PF_GRAY8, PF_RGB24, PF_BGR24, PF_RGBA32, PF_BGRA32};

const fs::path suite = fs::path(KOBMP_TEST_DATA) / "bmpsuite";

// A file that cannot be opened gives an empty vector, not an error, so the module would then be
// handed zero bytes.
Bytes readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Characters from 128 up become '?', which keeps the result text plain ASCII whatever the message
// holds.
std::string narrow(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) out.push_back(c < 128 ? static_cast<char>(c) : '?');
    return out;
}

// Reads the host's current error, so call it right after the failing call, before another call can
// replace that error. The code has at least four hex digits: 5 becomes "refused 0x0005" followed
// by the message.
std::string refusal() {
    const refhost::HostError error = refhost::Host::instance().currentError();
    char code[16];
    std::snprintf(code, sizeof code, "0x%04X", static_cast<unsigned>(error.code));
    return std::string("refused ") + code + " " + narrow(error.message);
}

// The picture's rows without their padding.
Bytes pixelsOf(const koImage& image) {
    Bytes pixels;
    const int size = bytesPerPixel(image.format);
    for (std::int32_t y = 0; y < image.height; ++y) {
        // Widening y before the multiplication keeps the row offset from overflowing 32 bits on
        // large pictures.
        const std::uint8_t* row = image.pixels + std::ptrdiff_t{y} * image.bytesPerLine;
        // Only width times pixel size is copied. A 3-pixel row of 3-byte pixels gives 9 bytes even
        // if bytesPerLine is 12, so padding never reaches the hash.
        pixels.insert(pixels.end(), row, row + std::ptrdiff_t{size} * image.width);
    }
    return pixels;
}

// The multiplication wraps modulo 2^64, which is well defined for unsigned values. Only the bytes
// are hashed, so a 2x3 and a 3x2 picture with equal bytes get the same hash; load puts the format
// and size in front to tell them apart.
std::string hashOf(const Bytes& bytes) {
    std::uint64_t hash = 0xCBF29CE484222325u;  // FNV-1a, 64 bits
    for (std::uint8_t byte : bytes) hash = (hash ^ byte) * 0x100000001B3u;
    char text[24];
    std::snprintf(text, sizeof text, "%016" PRIx64, hash);
    return text;
}

// The manifest stores this text verbatim, so changing a label, the order or a number base
// invalidates its inspect rows. std::hex stays in force until std::dec, so a field added after the
// masks or the color space must come after the switch back.
std::string describe(const koBmpInfo& i) {
    std::ostringstream out;
    out << "kind " << i.headerKind << "/" << i.headerSize << " " << i.width << "x" << i.height
        << (i.rowOrder == KO_BMP_ROWS_TOP_DOWN ? " top-down" : " bottom-up") << " depth " << i.depth
        << " compression " << i.compression << "/" << i.coding << std::hex << " masks " << i.redMask
        << "," << i.greenMask << "," << i.blueMask << "," << i.alphaMask << std::dec << " palette "
        << i.paletteLength << "x" << i.paletteEntrySize << " alpha " << i.alpha << " natural "
        << i.naturalFormat << " resolution " << i.xResolution << "," << i.yResolution << " space "
        << std::hex << i.colorSpace << std::dec << " profile " << i.profileKind << "@"
        << i.profileOffset << "+" << i.profileLength << " palette@" << i.paletteOffset << " data "
        << i.pixelDataOffset << "+" << i.pixelDataLength << " needs " << i.headerBytes << "/"
        << i.fileBytes;
    return out.str();
}

struct Row {
    std::string file;     // g/pal1.bmp
    std::string request;  // inspect, classic, any
    std::string format;   // - for inspect
    std::string result;

    // Must join the columns exactly as readManifest does, or no row finds its partner.
    std::string key() const { return file + "\t" + request + "\t" + format; }
};

class BmpSuiteTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        host().setPoison(poison);
    }

    std::string inspect(const Bytes& file) {
        // Zeroed first, because the refusal text describes info as well: fields the module leaves
        // alone then read as 0 instead of stray memory.
        koBmpInfo info{};
        const bool answered = refhost::inspectBmp(&moduleEntry, file, &info) != 0;
        return answered ? describe(info) : refusal() + " | " + describe(info);
    }

    // The result, and the RGBA pixels for the dump.
    std::string load(const Bytes& file, refhost::BmpLoad kind, std::int32_t format, Bytes* pixels) {
        // On a refusal *pixels is left untouched, and measure takes its emptiness as the sign that
        // there is nothing to dump.
        koImage* image = host().createImage();
        std::string result;
        if (refhost::loadBmp(&moduleEntry, kind, file, image, format) == 0) {
            result = refusal();
        } else {
            *pixels = pixelsOf(*image);
            result = "pixels " + std::to_string(image->format) + " " +
                     std::to_string(image->width) + "x" + std::to_string(image->height) + " " +
                     hashOf(*pixels);
        }
        // Both outcomes reach this point, and by now the text and the pixels are copies that
        // outlive the image.
        host().releaseImage(image);
        return result;
    }

    // Gives 13 rows a file: one for inspect, then two load kinds times six formats. An empty dump
    // path means that no pixels are written.
    std::vector<Row> measure(const fs::path& dump) {
        std::vector<Row> rows;
        for (const char* folder : {"g", "q", "b"}) {
            std::vector<fs::path> files;
            for (const auto& entry : fs::directory_iterator(suite / folder)) {
                if (entry.path().extension() == ".bmp") files.push_back(entry.path());
            }
            // Directory iteration has no specified order; sorting keeps results.tsv in the same
            // order from run to run.
            std::sort(files.begin(), files.end());
            for (const fs::path& path : files) {
                // The slash is written by hand so that the key does not depend on the platform's
                // path separator.
                const std::string name = std::string(folder) + "/" + path.filename().string();
                const Bytes file = readFile(path);
                rows.push_back({name, "inspect", "-", inspect(file)});
                for (const auto& [request, kind] :
                     {std::pair{"classic", refhost::BmpLoad::classic},
                      std::pair{"any", refhost::BmpLoad::everyKind}}) {
                    for (std::int32_t format : formats) {
                        Bytes pixels;
                        rows.push_back({name, request, std::to_string(format),
                                        load(file, kind, format, &pixels)});
                        // One format is enough for the dump. The files hold bare pixel bytes
                        // without a header, although they keep the .bmp name, as in
                        // any/g/pal1.bmp.
                        if (!dump.empty() && format == PF_RGBA32 && !pixels.empty()) {
                            fs::create_directories(dump / request / folder);
                            std::ofstream(dump / request / name, std::ios::binary)
                                .write(reinterpret_cast<const char*>(pixels.data()),
                                       static_cast<std::streamsize>(pixels.size()));
                        }
                    }
                }
            }
        }
        return rows;
    }
};

// file, request, format, result, then the peers' columns, which the test does not read.
std::map<std::string, std::string> readManifest() {
    std::map<std::string, std::string> table;
    std::ifstream in(suite / "manifest.tsv");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> columns;
        std::stringstream split(line);
        for (std::string column; std::getline(split, column, '\t');) columns.push_back(column);
        if (columns.size() < 4) continue;
        // If a key occurs twice, the later line wins.
        table[columns[0] + "\t" + columns[1] + "\t" + columns[2]] = columns[3];
    }
    return table;
}

TEST_F(BmpSuiteTest, EveryFileAnswersAsTheManifestSays) {
    const char* dump = std::getenv("KOBMP_MANIFEST_DUMP");
    const std::vector<Row> rows = measure(dump != nullptr ? fs::path(dump) : fs::path());
    if (dump != nullptr) {
        // Binary mode keeps "\n" from being translated on Windows.
        std::ofstream out(fs::path(dump) / "results.tsv", std::ios::binary);
        for (const Row& row : rows) out << row.key() << "\t" << row.result << "\n";
        return;
    }
    std::map<std::string, std::string> table = readManifest();
    // Stops here, since with an empty table each row would add a failure of its own.
    ASSERT_FALSE(table.empty()) << "no manifest at " << (suite / "manifest.tsv").string();
    for (const Row& row : rows) {
        const auto found = table.find(row.key());
        if (found == table.end()) {
            ADD_FAILURE() << "no manifest row for " << row.key();
            continue;
        }
        EXPECT_EQ(row.result, found->second) << row.key();
        // Erased even when the result differed, so that row is reported once. What remains after
        // the loop are manifest rows that no measured file claimed. The erase must follow the
        // comparison, which still reads through found.
        table.erase(found);
    }
    for (const auto& [key, result] : table) ADD_FAILURE() << "no file for the row " << key;
}

}  // namespace
}  // namespace kobmp::test
