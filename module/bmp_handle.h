// SPDX-License-Identifier: MIT
// The BMP module's handle: a module handle carrying the writer's settings.
#pragma once

#include <cstdint>

#include "module/bmp_settings.h"
#include "module/module_handle.h"

namespace kobmp {

class koBmpHandle : public koModuleHandle {
public:
    koBmpHandle() : settings_(settingDefaults) {}

    bool loadSettings() override;
    bool getProperty(WideGetRecord* record) override;
    bool setProperty(WideSetRecord* record) override;
    bool saveSettings(WideSaveRecord* record) override;
    bool callFunction(std::uint32_t code, void* record) override;

private:
    // Reads the handle's path, "/" and `name` from the host's property store.
    bool readProperty(const wchar_t* name, wchar_t* buffer, std::int32_t capacity);

    BmpSettings settings_;
};

}  // namespace kobmp
