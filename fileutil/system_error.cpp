// SPDX-License-Identifier: MIT
#include "fileutil/system_error.h"

#include <cctype>
#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#endif

#include "fileutil/format_text.h"
#include "fileutil/text_convert.h"

namespace fileutil {
namespace {

// "Access is denied." inside a sentence: "access is denied". A word in capitals (an
// abbreviation) keeps its case.
std::string inSentence(std::string text) {
    // System messages may end in a full stop and a line break, so these characters are taken off
    // in whatever order they come.
    while (!text.empty() && (text.back() == '.' || text.back() == ' ' || text.back() == '\r' ||
                             text.back() == '\n')) {
        text.pop_back();
    }
    // "Access" becomes "access", while "DLL" stays because its second letter is a capital too. The
    // casts matter: a byte of 0x80 or more may be a negative char, which isupper and tolower do
    // not accept.
    if (text.size() >= 2 && std::isupper(static_cast<unsigned char>(text[0])) &&
        !std::isupper(static_cast<unsigned char>(text[1]))) {
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    }
    return text;
}

}  // namespace

std::string systemErrorText(unsigned long code) {
#ifdef _WIN32
    if (code == ERROR_DISK_FULL || code == ERROR_HANDLE_DISK_FULL) {
        return "no space left on the disk";
    }
    // The system allocates the buffer and stores its address here, hence the cast below and the
    // LocalFree. Inserts such as %1 are left as they stand, since no arguments are passed for
    // them.
    wchar_t* words = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&words), 0, nullptr);
    std::string text;
    if (length != 0 && words != nullptr) text = toUtf8(std::wstring_view(words, length));
    if (words != nullptr) LocalFree(words);
    text = inSentence(text);
    // A code without a message is still reported, by its number.
    return text.empty() ? formatText("Windows error %lu", code) : text;
#else
    return inSentence(std::strerror(static_cast<int>(code)));
#endif
}

std::string errnoText(int code) { return inSentence(std::strerror(code)); }

std::string lastSystemErrorText() {
#ifdef _WIN32
    return systemErrorText(GetLastError());
#else
    return systemErrorText(static_cast<unsigned long>(errno));
#endif
}

std::string errorCodeText(const std::error_code& error) {
#ifdef _WIN32
    // Only values of the system category are Windows error codes; other categories number their
    // errors differently and supply their own words.
    if (error.category() == std::system_category()) {
        return systemErrorText(static_cast<unsigned long>(error.value()));
    }
#endif
    return inSentence(error.message());
}

}  // namespace fileutil
