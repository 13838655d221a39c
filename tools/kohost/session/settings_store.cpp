// SPDX-License-Identifier: MIT
#include "tools/kohost/session/settings_store.h"

#include <cstdlib>
#include <cstring>

#include "tools/kohost/base/text.h"
#include "tools/kohost/session/session.h"

namespace kohost {

namespace {

// An environment variable as a path; empty when it is not set or empty. On Windows the
// wide environment, so that a folder of any name is taken whole.
std::filesystem::path environmentPath(const char* name) {
#ifdef _WIN32
    const wchar_t* value = _wgetenv(std::wstring(name, name + std::strlen(name)).c_str());
#else
    const char* value = std::getenv(name);
#endif
    return value != nullptr ? std::filesystem::path(value) : std::filesystem::path();
}

}  // namespace

std::filesystem::path defaultStorePath() {
    if (auto store = environmentPath("KOHOST_STORE"); !store.empty()) return store;
#ifdef _WIN32
    if (auto appData = environmentPath("APPDATA"); !appData.empty()) {
        return appData / "kohost" / "settings.txt";
    }
#else
    if (auto config = environmentPath("XDG_CONFIG_HOME"); !config.empty()) {
        return config / "kohost" / "settings.txt";
    }
    if (auto home = environmentPath("HOME"); !home.empty()) {
        return home / ".config" / "kohost" / "settings.txt";
    }
#endif
    // Never a file in whatever folder kohost happens to run in.
    return {};
}

std::string storeProblem() {
#ifdef _WIN32
    return "neither KOHOST_STORE nor APPDATA is set";
#else
    return "neither KOHOST_STORE, XDG_CONFIG_HOME nor HOME is set";
#endif
}

bool settingsStoredUnder(const Session& session, const std::wstring& path) {
    for (const wchar_t* name : settingNames) {
        if (session.host().property(path + L"/" + name)) return true;
    }
    return false;
}

bool adoptEarlierSettings(const Session& session, const std::string& path) {
    const std::wstring current = widen(path);
    const std::wstring earlier(path.begin(), path.end());
    if (earlier == current || settingsStoredUnder(session, current)) return false;
    bool adopted = false;
    for (const wchar_t* name : settingNames) {
        if (auto value = session.host().property(earlier + L"/" + name)) {
            session.host().setProperty(current + L"/" + name, *value);
            adopted = true;
        }
    }
    return adopted;
}

}  // namespace kohost
