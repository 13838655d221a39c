// SPDX-License-Identifier: MIT
#include "module/bmp_handle.h"

#include <cwchar>

#include <kobmp/kobmp.hpp>
#include "codec/checked_math.h"
#include "host/error_report.h"
#include "host/host_services.h"
#include "module/module_function.h"
#include "module/narrow_text.h"

namespace kobmp {
namespace {

// Property names joined on the stack up to this many characters, terminator included;
// longer ones on the heap.
constexpr std::size_t joinStackChars = 128;
constexpr std::size_t loadTextChars = 32;
constexpr std::size_t saveValueChars = 32;

// Copies `text` into `buffer` of `capacity` characters (at least 1), cutting it to
// fit; the last character is always a terminator.
void copyTruncated(const wchar_t* text, wchar_t* buffer, std::size_t capacity) {
    // One place stays free for the terminator: with capacity 4, "12345" becomes "123", and with
    // capacity 1 the result is empty.
    std::size_t i = 0;
    for (; i + 1 < capacity && text[i] != L'\0'; ++i) buffer[i] = text[i];
    buffer[i] = L'\0';
    buffer[capacity - 1] = L'\0';
}

// "prefix/name", whole, in `buffer`: loading and saving use the same names, whatever
// their length. Null, after the out-of-memory report, when the heap copy cannot be had.
const wchar_t* joinName(WideBuffer<joinStackChars>& buffer, const wchar_t* prefix,
                        const wchar_t* name) {
    const std::size_t prefixLength = std::wcslen(prefix);
    const std::size_t nameLength = std::wcslen(name);
    // The two extra characters are the slash and the terminator: a prefix of 7 and a name of 10
    // need 19.
    wchar_t* joined = buffer.allocate(prefixLength + nameLength + 2);
    if (joined == nullptr) {
        reportTagged(koerr::noMemory, nullptr);
        return nullptr;
    }
    std::wmemcpy(joined, prefix, prefixLength);
    joined[prefixLength] = L'/';
    // Takes the name's own terminator along, which ends the joined text.
    std::wmemcpy(joined + prefixLength + 1, name, nameLength + 1);
    return joined;
}

void formatInteger(std::int32_t value, wchar_t* buffer, std::size_t capacity) {
    // The longest value, -2147483648, needs 11 characters and a terminator.
    wchar_t digits[16];
    std::swprintf(digits, sizeof digits / sizeof *digits, L"%i", value);
    copyTruncated(digits, buffer, capacity);
}

// Wide long may be 32 or 64 bits; settings are 32-bit, so saturate as a 32-bit long does.
std::int32_t parseInteger(const wchar_t* text, int base) {
    return clampToInt32(std::wcstol(text, nullptr, base));
}

}  // namespace

bool koBmpHandle::loadSettings() {
    for (const SettingRow* row = settingsTable; row->offset >= 0; ++row) {
        if (!row->classic) continue;  // not in the store: it keeps what it has
        const std::int32_t fallback = settingValue(settingDefaults, *row);
        std::int32_t value = fallback;
        wchar_t text[loadTextChars];
        text[loadTextChars - 1] = L'\0';
        if (readProperty(row->name, text, loadTextChars - 1)) {
            value = parseInteger(text, 0);
            if (value < row->minimum || value > row->maximum) value = fallback;
        }
        storeSetting(settings_, *row, value);
    }
    return true;
}

bool koBmpHandle::readProperty(const wchar_t* name, wchar_t* buffer, std::int32_t capacity) {
    // Without a path the bare name is looked up. Unusable arguments are passed on unchanged too,
    // which leaves the answer to the host.
    if (path == nullptr || name == nullptr || buffer == nullptr || capacity < 1) {
        return host::readProperty(name, buffer, capacity);
    }
    WideBuffer<joinStackChars> joinBuffer;
    const wchar_t* joined = joinName(joinBuffer, path, name);
    return joined != nullptr && host::readProperty(joined, buffer, capacity);
}

bool koBmpHandle::getProperty(WideGetRecord* record) {
    if (record == nullptr || record->name == nullptr || record->buffer == nullptr ||
        record->capacity < 1) {
        reportError(koerr::invalidArgument, L"[kobmp] (!ptr || !name || !string || maxlen < 1)");
        return false;
    }
    const SettingRow* row = findSetting(record->name);
    if (row == nullptr) {
        reportError(koerr::invalidArgument, L"[kobmp] (name='%ls'?)", record->name);
        return false;
    }
    formatInteger(settingValue(settings_, *row), record->buffer,
                  static_cast<std::size_t>(record->capacity));
    return true;
}

bool koBmpHandle::setProperty(WideSetRecord* record) {
    if (record == nullptr || record->name == nullptr || record->text == nullptr) {
        reportError(koerr::invalidArgument, L"[kobmp] (!ptr || !name || !string)");
        return false;
    }
    const std::int32_t value = parseInteger(record->text, 10);
    const SettingRow* row = findSetting(record->name);
    if (row == nullptr) {
        reportError(koerr::invalidArgument, L"[kobmp] (name='%ls'?)", record->name);
        return false;
    }
    // Unlike loading, this refuses a value out of range and keeps the old one: 2 for a setting
    // from 0 to 1 is reported as 0 <= 2 <= 1.
    if (value < row->minimum || value > row->maximum) {
        reportError(koerr::invalidArgument, L"[kobmp] (%ls: %i <= %i <= %i)", record->name,
                    row->minimum, value, row->maximum);
        return false;
    }
    storeSetting(settings_, *row, value);
    return true;
}

bool koBmpHandle::saveSettings(WideSaveRecord* record) {
    if (record == nullptr || record->prefix == nullptr) {
        reportError(koerr::invalidArgument, L"[kobmp] (!ptr || !name)");
        return false;
    }
    for (const SettingRow* row = settingsTable; row->offset >= 0; ++row) {
        if (!row->classic) continue;  // stored settings keep what they always held
        WideBuffer<joinStackChars> joinBuffer;
        const wchar_t* name = joinName(joinBuffer, record->prefix, row->name);
        if (name == nullptr) return false;
        wchar_t value[saveValueChars];
        formatInteger(settingValue(settings_, *row), value, saveValueChars);
        if (!host::writeProperty(name, value)) return false;
    }
    return true;
}

// The module entry calls this without taking the handle's lock, which is why the settings behind
// the pointer are read atomically.
bool koBmpHandle::callFunction(std::uint32_t code, void* record) {
    return moduleFunction(code, record, &settings_);
}

}  // namespace kobmp
