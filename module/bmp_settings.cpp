// SPDX-License-Identifier: MIT
#include "module/bmp_settings.h"

#include <atomic>
#include <cwchar>

#include <kobmp/kobmp.hpp>
#include "host/error_report.h"
#include "host/host_services.h"
#include "module/list_item.h"

namespace kobmp {

// Binds each setting's name, field offset, limits and option id in one table that lookup and list
// building both walk. Values pass through one offset-based accessor, which the atomic load and
// store share, and the negative offset in the last row stops every walk.
const SettingRow settingsTable[] = {
    {koSettingForce24bpp, offsetof(BmpSettings, force24bpp), 0, 1, koOptionForce24bpp, true},
    {koSettingEnableRle, offsetof(BmpSettings, enableRle), 0, 1, koOptionEnableRle, true},
    {koSettingAlphaV5, offsetof(BmpSettings, alphaV5), 0, 1, koOptionAlphaV5, false},
    {nullptr, -1, 0, 0, 0, false},
};

const BmpSettings settingDefaults = {0, 0, 0};

namespace {

// The offset must be that of a 32-bit integer field; the end row's -1 would point before the
// block.
std::int32_t& settingAt(BmpSettings& block, const SettingRow& row) {
    return *reinterpret_cast<std::int32_t*>(reinterpret_cast<unsigned char*>(&block) + row.offset);
}

}  // namespace

std::int32_t settingValue(const BmpSettings& block, const SettingRow& row) noexcept {
    // The cast is there because atomic_ref needs a non-const object; nothing is written, so
    // constant defaults can be read too.
    return std::atomic_ref<std::int32_t>(settingAt(const_cast<BmpSettings&>(block), row))
        .load(std::memory_order_relaxed);
}

void storeSetting(BmpSettings& block, const SettingRow& row, std::int32_t value) noexcept {
    std::atomic_ref<std::int32_t>(settingAt(block, row)).store(value, std::memory_order_relaxed);
}

const SettingRow* findSetting(const wchar_t* name) noexcept {
    for (const SettingRow* row = settingsTable; row->offset >= 0; ++row) {
        // Case matters, and `name` must not be null.
        if (std::wcscmp(row->name, name) == 0) return row;
    }
    return nullptr;
}

koVariant* buildSettingsList(const BmpSettings& block) noexcept {
    koVariant* list = nullptr;
    if (!host::createList(&list)) return nullptr;
    for (const SettingRow* row = settingsTable; row->offset >= 0; ++row) {
        // Each value is loaded separately, so a concurrent store can leave old and new settings
        // mixed in one list.
        const std::int32_t value = settingValue(block, *row);
        // With alphaV5 at 0 the list gets two children, with 1 three.
        if (!row->classic && value == 0) continue;
        if (!addListItem(nullptr, row->optionId, kotype::integer, sizeof value, 1, &value, list)) {
            ErrorBracket bracket;
            host::releaseValue(list);
            return nullptr;
        }
    }
    return list;
}

}  // namespace kobmp
