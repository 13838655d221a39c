// SPDX-License-Identifier: MIT
// What a reader may allocate for one picture file. The picture is the size its decoder
// reports, before anything is allocated for it, within kohost's image limit; every
// other buffer a reader allocates (tiles, strips, rows of wide samples, a decoder's
// whole-picture arrays) is in proportion to that picture. Each is charged to the
// memory a batch has in flight before it is allocated, so that a batch waits for room
// rather than run out of memory. Every backend's reader calls the checks in
// picture_file.h where it allocates; the caller sets the bounds up around a read.
#pragma once

#include <cstdint>
#include <string>

namespace kohost {

class Reservation;

// The bounds of the reads on this thread while it lives.
class ReadBounds {
public:
    // With `memory` the picture and the buffers are charged to it (a batch); without,
    // they are checked only.
    explicit ReadBounds(Reservation* memory = nullptr);
    // Gives back what the buffers took; the picture's share stays with the reservation
    // until the picture goes.
    ~ReadBounds();
    ReadBounds(const ReadBounds&) = delete;
    ReadBounds& operator=(const ReadBounds&) = delete;

    // The bounds of this thread's read; null outside one.
    static ReadBounds* current();

    // The first size reported is the picture's, which buffers are held in proportion
    // to; a later one (a frame of it) is checked the same way, and the charge is for the
    // largest.
    bool admitPicture(std::uint64_t width, std::uint64_t height, std::string* error);
    // A buffer used again as it grows passes `held`, what it was charged so far, and is
    // charged for what it grows by.
    bool admitBuffer(std::uint64_t bytes, const std::string& what, std::string* error,
                     std::uint64_t* held = nullptr);
    // Before the picture is allocated: `dataBytes` of the file's compressed data, each
    // of which yields at most `mostPerByte` bytes of samples, must be able to yield the
    // `neededBytes` of samples the picture holds at the least.
    bool admitData(std::uint64_t dataBytes, std::uint64_t mostPerByte, std::uint64_t neededBytes,
                   std::string* error) const;

private:
    Reservation* memory_;
    ReadBounds* outer_;
    bool sized_ = false;
    std::uint64_t width_ = 0;
    std::uint64_t height_ = 0;
    std::uint64_t pictureCharge_ = 0;
    std::uint64_t bufferCharge_ = 0;
};

// A reader's buffer may hold up to this many bytes a pixel of its picture: four 32-bit
// samples, more than any layout kohost reads stores; a small picture may have buffers
// of up to `smallPictureBuffer` bytes, as files with tiles larger than the picture do.
inline constexpr std::uint64_t bufferBytesPerPixel = 16;
inline constexpr std::uint64_t smallPictureBuffer = std::uint64_t{16} << 20;

}  // namespace kohost
