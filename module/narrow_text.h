// SPDX-License-Identifier: MIT
// Narrow-character requests are served by their wide twins: names, prefixes and texts
// are converted to wide characters and results back, with the current locale's
// conversions. Short texts stay on the stack; longer ones get a heap copy. A text that
// the locale cannot convert whole is refused, never cut: a cut name would name another
// setting or another handle's settings.
#pragma once

#include <cstddef>
#include <cstring>
#include <cwchar>

#include "platform/heap.h"

namespace kobmp {

// Converts the `bytes` bytes of `text` into `wide`, which has room for bytes + 1
// characters, and terminates it. Returns the number of bytes converted: `bytes` when the
// whole text is converted, else the offset of the first byte that begins no character of
// the locale (or a character that the text cuts off).
std::size_t narrowToWide(const char* text, std::size_t bytes, wchar_t* wide) noexcept;

// Converts `wide` into `narrow` of `capacity` bytes (at least 1), cutting it to fit;
// the result is always terminated.
void wideToNarrow(const wchar_t* wide, char* narrow, std::size_t capacity) noexcept;

// A wide buffer of a given number of characters: on the stack below StackChars, else
// on the C heap.
template <std::size_t StackChars>
class WideBuffer {
public:
    WideBuffer() = default;
    ~WideBuffer() { platform::heapFree(heap_); }
    WideBuffer(const WideBuffer&) = delete;
    WideBuffer& operator=(const WideBuffer&) = delete;

    // Null when the heap copy cannot be had.
    wchar_t* allocate(std::size_t characters) noexcept {
        if (characters <= StackChars) return stack_;
        heap_ = static_cast<wchar_t*>(platform::heapAllocate(characters * sizeof(wchar_t)));
        return heap_;
    }

private:
    wchar_t stack_[StackChars];
    wchar_t* heap_ = nullptr;
};

enum class Conversion { done, noMemory, notText };

// The wide copy of a narrow text, null for a null text. A text of n bytes stays on the
// stack when n < StackChars.
template <std::size_t StackChars>
class WideCopy {
public:
    // noMemory when the heap copy cannot be had (`bytes()` tells its size); notText when
    // the locale cannot convert the text whole (`stoppedAt()` tells where).
    Conversion convert(const char* text) noexcept {
        if (text == nullptr) return Conversion::done;
        length_ = std::strlen(text);
        wide_ = buffer_.allocate(length_ + 1);
        if (wide_ == nullptr) return Conversion::noMemory;
        converted_ = narrowToWide(text, length_, wide_);
        return converted_ == length_ ? Conversion::done : Conversion::notText;
    }
    const wchar_t* get() const noexcept { return wide_; }
    // What the copy asked of the heap, for the out-of-memory report.
    int bytes() const noexcept { return static_cast<int>((length_ + 1) * sizeof(wchar_t)); }
    // The offset of the byte the conversion stopped at, for the refusal's report.
    std::size_t stoppedAt() const noexcept { return converted_; }

private:
    WideBuffer<StackChars> buffer_;
    wchar_t* wide_ = nullptr;
    std::size_t length_ = 0;
    std::size_t converted_ = 0;
};

}  // namespace kobmp
