// SPDX-License-Identifier: MIT
// The settings of a BMP handle, their table, and the option list through which they
// reach the writer.
#pragma once

#include <cstddef>
#include <cstdint>

struct koVariant;

namespace kobmp {

struct BmpSettings {
    std::int32_t force24bpp;  // always write 24 or 32 bits
    std::int32_t enableRle;   // allow run-length coding
    std::int32_t alphaV5;     // alpha in a file that other readers read it from
};

struct SettingRow {
    const wchar_t* name;  // as the host sees it; null ends the table
    std::int32_t offset;  // in BmpSettings; -1 ends the table
    std::int32_t minimum;
    std::int32_t maximum;
    std::uint32_t optionId;  // id of its child in an option list
    // The classic settings live in the property store and always go into the option
    // list. The others are set by name alone and join the list only when on, so that
    // stored settings and the lists of classic saves stay as they were.
    bool classic;
};

// Walks go on while a row's offset is 0 or more.
extern const SettingRow settingsTable[];
extern const BmpSettings settingDefaults;

// The setting a row describes, within a settings block. Handles read and write it
// without their lock from the save path, so every access is a single atomic one.
std::int32_t settingValue(const BmpSettings& block, const SettingRow& row) noexcept;
void storeSetting(BmpSettings& block, const SettingRow& row, std::int32_t value) noexcept;

// The row whose name equals `name` exactly, or null.
const SettingRow* findSetting(const wchar_t* name) noexcept;

// An option list holding one integer per setting, in table order; null on failure.
koVariant* buildSettingsList(const BmpSettings& block) noexcept;

}  // namespace kobmp
