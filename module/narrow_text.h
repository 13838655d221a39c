// Narrow-character requests are served by their wide twins: names, prefixes and texts
// are converted to wide characters and results back, with the current locale's
// conversions. Short texts stay on the stack; longer ones get a heap copy.
#pragma once

#include <cstddef>
#include <cstring>
#include <cwchar>

#include "platform/heap.h"

namespace kobmp {

// Converts at most `bytes` bytes of `text` into `wide`, which has room for bytes + 1
// characters, and terminates it. A byte the locale cannot convert ends the text there.
void narrowToWide(const char* text, std::size_t bytes, wchar_t* wide) noexcept;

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

// The wide copy of a narrow text, null for a null text. A text of n bytes stays on the
// stack when n < StackChars.
template <std::size_t StackChars>
class WideCopy {
public:
    // False when the heap copy cannot be had; `bytes()` then tells its size.
    bool convert(const char* text) noexcept {
        if (text == nullptr) return true;
        length_ = std::strlen(text);
        wide_ = buffer_.allocate(length_ + 1);
        if (wide_ == nullptr) return false;
        narrowToWide(text, length_, wide_);
        return true;
    }
    const wchar_t* get() const noexcept { return wide_; }
    // What the copy asked of the heap, for the out-of-memory report.
    int bytes() const noexcept { return static_cast<int>((length_ + 1) * sizeof(wchar_t)); }

private:
    WideBuffer<StackChars> buffer_;
    wchar_t* wide_ = nullptr;
    std::size_t length_ = 0;
};

}  // namespace kobmp
