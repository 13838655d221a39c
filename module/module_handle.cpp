// SPDX-License-Identifier: MIT
#include "module/module_handle.h"

#include <cwchar>

#include <kobmp/kobmp.hpp>
#include "codec/checked_math.h"
#include "host/error_report.h"
#include "module/narrow_text.h"
#include "platform/heap.h"

namespace kobmp {
namespace {

// Supplies the handle's path storage and the default behaviour that derived handles override. The
// path is a heap copy owned by the object: setPath replaces it, appendSubpath extends it and the
// destructor frees it. The narrow operations convert their texts and call the virtual wide ones,
// so overriding a wide operation serves both forms. By default, loading and saving settings
// succeed without doing anything, while properties, reserved operations and unknown functions are
// refused. Apart from the destructor, nothing here takes the lock; that is left to the caller.
constexpr wchar_t defaultPath[] = L"default";

// Adapters keep names and prefixes below this many bytes on the stack...
constexpr std::size_t nameStackChars = 32;
// ...and value texts and result buffers below this many characters.
constexpr std::size_t textStackChars = 64;

// The wide copy of one narrow text of a request, named by its record field; false after
// the one report of why there is none.
template <std::size_t StackChars>
bool convertField(WideCopy<StackChars>& copy, const char* text, const wchar_t* field) {
    switch (copy.convert(text)) {
        case Conversion::done: return true;
        case Conversion::noMemory:
            reportTagged(koerr::noMemory, L"(%i bytes)", copy.bytes());
            return false;
        case Conversion::notText:
            reportTagged(koerr::invalidArgument,
                         L"(%ls: byte %i is not a character of the current locale)", field,
                         clampToInt32(static_cast<std::int64_t>(copy.stoppedAt())));
            return false;
    }
    return false;
}

// Copies length + 1 characters so that the terminator comes along. The text must not be null, and
// the caller frees the copy.
wchar_t* heapCopy(const wchar_t* text) {
    const std::size_t length = std::wcslen(text);
    auto* copy = static_cast<wchar_t*>(platform::heapAllocate((length + 1) * sizeof(wchar_t)));
    if (copy != nullptr) std::wmemcpy(copy, text, length + 1);
    return copy;
}

}  // namespace

// Waits until current holders have let go, then clears the magic word under the lock so that
// isModuleHandle stops accepting this address.
koModuleHandle::~koModuleHandle() {
    writeLock();
    magic = 0;
    platform::heapFree(path);
    path = nullptr;
    // Must come last: the base lock is destroyed after this body and has to be free by then.
    unlock();
}

bool koModuleHandle::loadSettings() { return true; }

// Stores a copy of the path, then returns what loadSettings says. The old path is freed first, so
// `newPath` must not point into it, and running out of memory leaves the handle with no path.
bool koModuleHandle::setPath(const wchar_t* newPath) {
    platform::heapFree(path);
    path = nullptr;
    if (newPath == nullptr || *newPath == L'\0') newPath = defaultPath;
    path = heapCopy(newPath);
    if (path == nullptr) {
        reportTagged(koerr::noMemory, nullptr);
        return false;
    }
    return loadSettings();
}

bool koModuleHandle::appendSubpath(const wchar_t* sub) {
    if (sub == nullptr || *sub == L'\0') {
        reportTagged(koerr::invalidArgument, L"Empty subpath!");
        return false;
    }
    // A missing path counts as empty, so null plus "a" gives "/a".
    const std::size_t pathLength = path != nullptr ? std::wcslen(path) : 0;
    const std::size_t subLength = std::wcslen(sub);
    // The 2 extra characters are the slash and the terminator: "default" plus "x" takes 7 + 1 + 2
    // = 10.
    auto* longer = static_cast<wchar_t*>(
        platform::heapReallocate(path, (pathLength + subLength + 2) * sizeof(wchar_t)));
    // A failed reallocation leaves the old block allocated, so it is freed here; the handle ends
    // up without a path, not with the shorter one.
    if (longer == nullptr) {
        platform::heapFree(path);
        path = nullptr;
        reportTagged(koerr::noMemory, nullptr);
        return false;
    }
    path = longer;
    path[pathLength] = L'/';
    std::wmemcpy(path + pathLength + 1, sub, subLength + 1);
    return true;
}

bool koModuleHandle::getProperty(WideGetRecord* record) {
    reportTagged(koerr::invalidArgument, L"(property name: '%ls')",
                 record != nullptr ? record->name : nullptr);
    return false;
}

bool koModuleHandle::setProperty(WideSetRecord* record) {
    reportTagged(koerr::invalidArgument, L"(property name: '%ls')",
                 record != nullptr ? record->name : nullptr);
    return false;
}

bool koModuleHandle::saveSettings(WideSaveRecord*) { return true; }

// Fetches the value as wide text into a temporary buffer and converts it into the caller's buffer
// only after getProperty has succeeded.
bool koModuleHandle::getPropertyNarrow(NarrowGetRecord* record) {
    if (record == nullptr) return getProperty(nullptr);
    WideCopy<nameStackChars> name;
    if (!convertField(name, record->name, L"name")) return false;
    const std::int32_t capacity = record->capacity;
    // Without a buffer or a positive capacity, the wide record carries null and 0, and nothing is
    // written back.
    const bool wantsText = capacity > 0 && record->buffer != nullptr;
    WideBuffer<textStackChars> text;
    wchar_t* wide = nullptr;
    if (wantsText) {
        // The extra character is for the terminator set below. A capacity of 63 asks for 64
        // characters and stays on the stack; 64 goes to the heap.
        wide = text.allocate(static_cast<std::size_t>(capacity) + 1);
        if (wide == nullptr) {
            reportTagged(koerr::noMemory, L"(%i bytes)",
                         static_cast<int>((capacity + std::size_t{1}) * sizeof(wchar_t)));
            return false;
        }
    }
    WideGetRecord wideRecord{name.get(), wide, wantsText ? capacity : 0};
    const bool result = getProperty(&wideRecord);
    if (result && wantsText) {
        // Stops the scan in wideToNarrow even if getProperty filled all `capacity` characters
        // without a terminator.
        wide[capacity] = L'\0';
        // Here the capacity counts bytes, not characters: 4 holds three one-byte characters or a
        // single three-byte one, plus the terminator.
        wideToNarrow(wide, record->buffer, static_cast<std::size_t>(capacity));
    }
    return result;
}

bool koModuleHandle::setPropertyNarrow(NarrowSetRecord* record) {
    if (record == nullptr) return setProperty(nullptr);
    WideCopy<nameStackChars> name;
    if (!convertField(name, record->name, L"name")) return false;
    WideCopy<textStackChars> text;
    if (!convertField(text, record->text, L"text")) return false;
    // A null text stays null in the wide record. Both copies live only until this call returns.
    WideSetRecord wideRecord{name.get(), text.get()};
    return setProperty(&wideRecord);
}

bool koModuleHandle::saveSettingsNarrow(NarrowSaveRecord* record) {
    if (record == nullptr) return saveSettings(nullptr);
    WideCopy<nameStackChars> prefix;
    if (!convertField(prefix, record->prefix, L"prefix")) return false;
    WideSaveRecord wideRecord{prefix.get(), record->saveOption};
    return saveSettings(&wideRecord);
}

bool koModuleHandle::reservedOperation1() {
    reportTagged(koerr::invalidArgument, nullptr);
    return false;
}

bool koModuleHandle::reservedOperation2() {
    reportTagged(koerr::invalidArgument, nullptr);
    return false;
}

bool koModuleHandle::callFunction(std::uint32_t code, void*) {
    reportTagged(koerr::unsupportedFunction, L"(%08x)", code);
    return false;
}

// Being noexcept, it may return null, and the new expression then skips the constructor.
void* koModuleHandle::operator new(std::size_t bytes, const std::nothrow_t&) noexcept {
    return platform::heapAllocate(bytes);
}

void koModuleHandle::operator delete(void* block) noexcept { platform::heapFree(block); }

// Runs only if a constructor throws inside a nothrow new; ordinary deletes use the form above.
void koModuleHandle::operator delete(void* block, const std::nothrow_t&) noexcept {
    platform::heapFree(block);
}

// The range checks come first because the last step reads memory at the handle's address.
bool isModuleHandle(std::uintptr_t handle) noexcept {
    if (handle < 0x10000) return false;
    // Masking the low 16 bits turns 0xFFFF0012 into 0xFFFF0000, which is refused. Where addresses
    // have 64 bits, the high half is kept, so 0x1FFFF0000 passes.
    if ((handle & ~std::uintptr_t{0xFFFF}) == 0xFFFF0000) return false;
    return reinterpret_cast<const koModuleHandle*>(handle)->magic == koHandleMagic;
}

}  // namespace kobmp
