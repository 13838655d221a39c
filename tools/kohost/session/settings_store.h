// SPDX-License-Identifier: MIT
// Where kohost keeps the settings of handles, and what is stored there.
#pragma once

#include <filesystem>
#include <string>

#include <kobmp/kobmp.hpp>

namespace kohost {

class Session;

// The store kohost uses unless told otherwise: $KOHOST_STORE, else settings.txt in the
// folder kohost of the user's configuration folder ($XDG_CONFIG_HOME, else
// $HOME/.config; %APPDATA% on Windows). Empty when none of them is set; Session::open
// then refuses the store, saying why (storeProblem).
std::filesystem::path defaultStorePath();
std::string storeProblem();

// The settings a handle has, each stored under "PATH/NAME".
inline const wchar_t* const settingNames[] = {koSettingForce24bpp, koSettingEnableRle};

// True when the store holds any setting under PATH; a handle on PATH otherwise has
// the defaults.
bool settingsStoredUnder(const Session& session, const std::wstring& path);

// Earlier versions stored a path outside ASCII with each of its UTF-8 bytes widened on
// its own (sign-extended, so one store found nothing when moved to the other platform).
// The settings such a version stored under PATH are copied once to PATH as it is now
// written, where nothing is stored under it yet; true when any was.
bool adoptEarlierSettings(const Session& session, const std::string& path);

}  // namespace kohost
