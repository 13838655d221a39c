// SPDX-License-Identifier: MIT
#include "codec/huffman_1d_decoder.h"

#include <array>
#include <iterator>

#include "codec/bmp_layout.h"
#include "codec/palette_decoder.h"
#include "codec/scratch_rows.h"

namespace kobmp {
namespace {

// The terminating codes (runs 0 to 63) and the make-up codes of each colour, then the
// make-up codes of 1792 to 2560 pixels that both colours share.
constexpr HuffmanCode whiteCodes[] = {
    {"00110101", 0},     {"000111", 1},       {"0111", 2},         {"1000", 3},
    {"1011", 4},         {"1100", 5},         {"1110", 6},         {"1111", 7},
    {"10011", 8},        {"10100", 9},        {"00111", 10},       {"01000", 11},
    {"001000", 12},      {"000011", 13},      {"110100", 14},      {"110101", 15},
    {"101010", 16},      {"101011", 17},      {"0100111", 18},     {"0001100", 19},
    {"0001000", 20},     {"0010111", 21},     {"0000011", 22},     {"0000100", 23},
    {"0101000", 24},     {"0101011", 25},     {"0010011", 26},     {"0100100", 27},
    {"0011000", 28},     {"00000010", 29},    {"00000011", 30},    {"00011010", 31},
    {"00011011", 32},    {"00010010", 33},    {"00010011", 34},    {"00010100", 35},
    {"00010101", 36},    {"00010110", 37},    {"00010111", 38},    {"00101000", 39},
    {"00101001", 40},    {"00101010", 41},    {"00101011", 42},    {"00101100", 43},
    {"00101101", 44},    {"00000100", 45},    {"00000101", 46},    {"00001010", 47},
    {"00001011", 48},    {"01010010", 49},    {"01010011", 50},    {"01010100", 51},
    {"01010101", 52},    {"00100100", 53},    {"00100101", 54},    {"01011000", 55},
    {"01011001", 56},    {"01011010", 57},    {"01011011", 58},    {"01001010", 59},
    {"01001011", 60},    {"00110010", 61},    {"00110011", 62},    {"00110100", 63},
    {"11011", 64},       {"10010", 128},      {"010111", 192},     {"0110111", 256},
    {"00110110", 320},   {"00110111", 384},   {"01100100", 448},   {"01100101", 512},
    {"01101000", 576},   {"01100111", 640},   {"011001100", 704},  {"011001101", 768},
    {"011010010", 832},  {"011010011", 896},  {"011010100", 960},  {"011010101", 1024},
    {"011010110", 1088}, {"011010111", 1152}, {"011011000", 1216}, {"011011001", 1280},
    {"011011010", 1344}, {"011011011", 1408}, {"010011000", 1472}, {"010011001", 1536},
    {"010011010", 1600}, {"011000", 1664},    {"010011011", 1728},
};

// Lengths run from 2 bits, for runs of 2 and 3, to 13, which is what sets lookBits. No code may be
// the beginning of another, or the two would claim the same table slots.
constexpr HuffmanCode blackCodes[] = {
    {"0000110111", 0},
    {"010", 1},
    {"11", 2},
    {"10", 3},
    {"011", 4},
    {"0011", 5},
    {"0010", 6},
    {"00011", 7},
    {"000101", 8},
    {"000100", 9},
    {"0000100", 10},
    {"0000101", 11},
    {"0000111", 12},
    {"00000100", 13},
    {"00000111", 14},
    {"000011000", 15},
    {"0000010111", 16},
    {"0000011000", 17},
    {"0000001000", 18},
    {"00001100111", 19},
    {"00001101000", 20},
    {"00001101100", 21},
    {"00000110111", 22},
    {"00000101000", 23},
    {"00000010111", 24},
    {"00000011000", 25},
    {"000011001010", 26},
    {"000011001011", 27},
    {"000011001100", 28},
    {"000011001101", 29},
    {"000001101000", 30},
    {"000001101001", 31},
    {"000001101010", 32},
    {"000001101011", 33},
    {"000011010010", 34},
    {"000011010011", 35},
    {"000011010100", 36},
    {"000011010101", 37},
    {"000011010110", 38},
    {"000011010111", 39},
    {"000001101100", 40},
    {"000001101101", 41},
    {"000011011010", 42},
    {"000011011011", 43},
    {"000001010100", 44},
    {"000001010101", 45},
    {"000001010110", 46},
    {"000001010111", 47},
    {"000001100100", 48},
    {"000001100101", 49},
    {"000001010010", 50},
    {"000001010011", 51},
    {"000000100100", 52},
    {"000000110111", 53},
    {"000000111000", 54},
    {"000000100111", 55},
    {"000000101000", 56},
    {"000001011000", 57},
    {"000001011001", 58},
    {"000000101011", 59},
    {"000000101100", 60},
    {"000001011010", 61},
    {"000001100110", 62},
    {"000001100111", 63},
    {"0000001111", 64},
    {"000011001000", 128},
    {"000011001001", 192},
    {"000001011011", 256},
    {"000000110011", 320},
    {"000000110100", 384},
    {"000000110101", 448},
    {"0000001101100", 512},
    {"0000001101101", 576},
    {"0000001001010", 640},
    {"0000001001011", 704},
    {"0000001001100", 768},
    {"0000001001101", 832},
    {"0000001110010", 896},
    {"0000001110011", 960},
    {"0000001110100", 1024},
    {"0000001110101", 1088},
    {"0000001110110", 1152},
    {"0000001110111", 1216},
    {"0000001010010", 1280},
    {"0000001010011", 1344},
    {"0000001010100", 1408},
    {"0000001010101", 1472},
    {"0000001011010", 1536},
    {"0000001011011", 1600},
    {"0000001100100", 1664},
    {"0000001100101", 1728},
};

// These go into both lookup tables, so none may begin like a white or a black code.
constexpr HuffmanCode sharedCodes[] = {
    {"00000001000", 1792},  {"00000001100", 1856},  {"00000001101", 1920},  {"000000010010", 1984},
    {"000000010011", 2048}, {"000000010100", 2112}, {"000000010101", 2176}, {"000000010110", 2240},
    {"000000010111", 2304}, {"000000011100", 2368}, {"000000011101", 2432}, {"000000011110", 2496},
    {"000000011111", 2560},
};

// The longest code has 13 bits: a table indexed by the next 13 bits gives each code's
// length and run in one look.
constexpr int lookBits = 13;
// A run of 63 is complete with its one code; 64 is a make-up code and must be followed by another,
// even if that one only adds 0.
constexpr int terminatingLimit = 64;  // runs below it end a run of one colour
constexpr int endOfLineZeros = 11;

// What one look gives: how many bits to skip and how many pixels to add.
struct Entry {
    std::uint8_t length = 0;  // 0: no code begins with these bits
    std::int16_t run = 0;
};

using LookupTable = std::array<Entry, 1 << lookBits>;

// Files each code under every 13-bit index that begins with it, whatever bits follow. Black "11",
// a run of 2, has length 2 and value 3, so first is 3 << 11 = 6144 and the code fills the 2048
// slots from 6144 to 8191. A code longer than lookBits would make the shift negative.
template <std::size_t N>
void enter(LookupTable& table, const HuffmanCode (&codes)[N]) {
    for (const HuffmanCode& code : codes) {
        int length = 0;
        unsigned value = 0;
        for (const char* bit = code.bits; *bit != '\0'; ++bit, ++length) {
            value = value << 1 | (*bit == '1' ? 1u : 0u);
        }
        const unsigned first = value << (lookBits - length);
        for (unsigned rest = 0; rest < (1u << (lookBits - length)); ++rest) {
            table[first | rest] = {static_cast<std::uint8_t>(length),
                                   static_cast<std::int16_t>(code.run)};
        }
    }
}

// Slots that no code fills keep length 0, which readRun takes as bad data.
LookupTable buildTable(bool black) {
    LookupTable table{};
    if (black) {
        enter(table, blackCodes);
    } else {
        enter(table, whiteCodes);
    }
    enter(table, sharedCodes);
    return table;
}

// Both tables are built on the first call, whichever colour it asks for, and then kept. The
// language makes the initialisation of such local statics happen once even when several threads
// arrive together.
const LookupTable& tableOf(bool black) {
    static const LookupTable white = buildTable(false);
    static const LookupTable blackTable = buildTable(true);
    return black ? blackTable : white;
}

// Bits from the top of each byte; past the budget the stream reads as 0 bits, which
// begin no code, so decoding ends there.
class BitReader {
public:
    BitReader(const std::uint8_t* data, std::int64_t budget) : data_(data), bits_(budget * 8) {}

    // Does not move the position. It may look past the end, which it must be able to do because
    // the last code of a stream can be shorter than the 13 bits asked for.
    unsigned peek(int count) const {
        unsigned value = 0;
        for (int i = 0; i < count; ++i) value = value << 1 | bitAt(at_ + i);
        return value;
    }
    void skip(int count) { at_ += count; }
    bool atEnd() const { return at_ >= bits_; }

    // An end-of-line code where one begins: eleven or more 0 bits, then a 1.
    bool skipEndOfLine() {
        // No code in the tables begins with more than seven 0 bits, so eleven cannot be the start
        // of a run. Twenty 0 bits and a 1 are skipped as one end-of-line code of 21 bits. When the
        // zeros reach the end of the data without a 1, the position stays where it was.
        std::int64_t zeros = 0;
        while (at_ + zeros < bits_ && bitAt(at_ + zeros) == 0) ++zeros;
        if (zeros < endOfLineZeros || at_ + zeros >= bits_) return false;
        at_ += zeros + 1;
        return true;
    }

private:
    // Bit 10 is in byte 1, shifted down by 7 - 2 = 5.
    unsigned bitAt(std::int64_t bit) const {
        if (bit >= bits_) return 0;
        return (data_[bit >> 3] >> (7 - (bit & 7))) & 1u;
    }

    const std::uint8_t* data_;
    std::int64_t bits_;
    std::int64_t at_ = 0;
};

// One run of one colour: make-up codes, then a terminating code; -1 for bad data.
std::int64_t readRun(BitReader& bits, bool black) {
    const LookupTable& table = tableOf(black);
    std::int64_t run = 0;
    for (;;) {
        const Entry entry = table[bits.peek(lookBits)];
        // Going on with an empty slot would give a run of 0 without using a bit, and decodeRow
        // would then loop without ever advancing.
        if (entry.length == 0 || bits.atEnd()) return -1;
        bits.skip(entry.length);
        // A white run of 100 arrives as "11011" for 64 and then "00010101" for 36. Make-up codes
        // may repeat, so a run can exceed 2560 + 63.
        run += entry.run;
        if (entry.run < terminatingLimit) return run;
    }
}

// Sets the pixels from `from` up to but not including `to`: 3 to 6 in an empty row gives the byte
// 0x1C. Bits are only ever added, so the row has to start out as all 0, and white runs need no
// writing.
void setBits(std::uint8_t* row, std::int64_t from, std::int64_t to) {
    for (std::int64_t x = from; x < to; ++x) {
        row[x >> 3] = static_cast<std::uint8_t>(row[x >> 3] | (0x80u >> (x & 7)));
    }
}

// False once the stream has no more good rows.
bool decodeRow(BitReader& bits, std::uint8_t* row, std::int64_t width) {
    // Takes any number of end-of-line codes in a row, including none.
    while (bits.skipEndOfLine()) {}
    bool black = false;
    // Colours alternate after each run, so a row that begins with black opens with a white run of
    // 0. With width 8, runs of 0, 3 and 5 move x to 0, 3 and 8 and make the first three pixels
    // black.
    for (std::int64_t x = 0; x < width; black = !black) {
        const std::int64_t run = readRun(bits, black);
        // Black runs already set in this row stay; the pixels after them keep index 0.
        if (run < 0) return false;
        // A run that is too long is cut at the row's edge and its excess dropped, not carried into
        // the next row: at x 8 of width 10, a run of 5 ends at 10.
        const std::int64_t end = run < width - x ? x + run : width;
        if (black) setBits(row, x, end);
        x = end;
    }
    return true;
}

}  // namespace

// The result points into the constant arrays, so it stays valid and nobody frees it. The shared
// make-up codes are not counted in it.
HuffmanCodes huffmanCodes(bool black) noexcept {
    if (black) return {blackCodes, static_cast<int>(std::size(blackCodes))};
    return {whiteCodes, static_cast<int>(std::size(whiteCodes))};
}

HuffmanCodes sharedHuffmanCodes() noexcept {
    return {sharedCodes, static_cast<int>(std::size(sharedCodes))};
}

// Works in two steps: the stream is unpacked into scratch rows of one bit per pixel, then
// readIndexed turns those into the host's format through the palette, as for an uncompressed 1-bit
// picture.
bool readHuffman1d(koImage& image, const std::uint8_t* data, std::int64_t budget,
                   const FilePalette& palette) noexcept {
    const ScratchRows rows(bmp::rowSize(1, image.width), image.height);
    if (!rows.ok()) return false;
    BitReader bits(data, budget);
    // Rows follow each other in one bit stream with no alignment between them, so a bad row leaves
    // no known place to resume and ends the loop. That is not reported as a failure: the rows
    // decoded so far still go on to readIndexed.
    for (std::int32_t k = 0; k < image.height && decodeRow(bits, rows.row(k), image.width); ++k) {}
    // The byte count here is that of the scratch rows, not the stream's budget.
    return readIndexed(image, rows.data(), 1, rows.rowBytes() * image.height, palette);
}

}  // namespace kobmp
