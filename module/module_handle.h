// SPDX-License-Identifier: MIT
// The base of the module's handles. The address of a handle object is the handle
// value the host passes; the magic word tells the module entry that it is alive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include <kobmp/kobmp.hpp>
#include "module/rw_lock.h"

namespace kobmp {

inline constexpr std::uint32_t koHandleMagic = 0x6B626D70;  // 'kbmp'

struct koModuleCore {
    std::uint32_t magic = koHandleMagic;  // 0 once destruction has begun
    wchar_t* path = nullptr;              // C heap; null until setPath has succeeded
};

using WideGetRecord = koGetPropertyRecord<wchar_t>;
using NarrowGetRecord = koGetPropertyRecord<char>;
using WideSetRecord = koSetPropertyRecord<wchar_t>;
using NarrowSetRecord = koSetPropertyRecord<char>;
using WideSaveRecord = koSaveSettingsRecord<wchar_t>;
using NarrowSaveRecord = koSaveSettingsRecord<char>;

// The order of the virtual operations is part of the class.
class koModuleHandle : public koRWLock, public koModuleCore {
public:
    koModuleHandle() = default;
    virtual ~koModuleHandle();  // waits for the exclusive lock

    virtual bool loadSettings();
    virtual bool setPath(const wchar_t* path);
    virtual bool appendSubpath(const wchar_t* sub);
    virtual bool getProperty(WideGetRecord* record);
    virtual bool setProperty(WideSetRecord* record);
    virtual bool saveSettings(WideSaveRecord* record);
    virtual bool getPropertyNarrow(NarrowGetRecord* record);
    virtual bool setPropertyNarrow(NarrowSetRecord* record);
    virtual bool saveSettingsNarrow(NarrowSaveRecord* record);
    virtual bool reservedOperation1();
    virtual bool reservedOperation2();
    virtual bool callFunction(std::uint32_t code, void* record);

    // Handles live on the C heap, so that an allocation failure can be shown in tests.
    static void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept;
    static void operator delete(void* block) noexcept;
    static void operator delete(void* block, const std::nothrow_t&) noexcept;
};

// True when `handle` names a live handle object: not a small value, not one of the
// host's service handles 0xFFFF0000 to 0xFFFFFFFF, and carrying the magic word.
bool isModuleHandle(std::uintptr_t handle) noexcept;

}  // namespace kobmp
