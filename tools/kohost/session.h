// One kohost run: the module loaded through the reference host, the settings store
// bound to its file, and the requests kohost sends.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "refhost/ref_host.h"

namespace kohost {

// A picture the host holds, released when it goes.
class HostImage {
public:
    HostImage();
    ~HostImage();
    HostImage(const HostImage&) = delete;
    HostImage& operator=(const HostImage&) = delete;
    koImage* get() const { return image_; }

private:
    koImage* image_;
};

class Session {
public:
    // Null on failure, with a message saying what to do in `error`. Without a store
    // file the settings live in memory for this run only.
    static std::unique_ptr<Session> open(const std::filesystem::path& module,
                                         const std::optional<std::filesystem::path>& store,
                                         std::string* error);

    std::int32_t call(std::uintptr_t handle, std::uint32_t code, void* record) const;
    // The error that stands on this thread, as "message (error N)".
    std::string failure() const;

    refhost::Host& host() const { return refhost::Host::instance(); }
    const refhost::LoadedModule& module() const { return *module_; }
    const std::filesystem::path& modulePath() const { return modulePath_; }

private:
    std::unique_ptr<refhost::LoadedModule> module_;
    std::filesystem::path modulePath_;
};

// The store kohost uses unless told otherwise: $KOHOST_STORE, else settings.txt in the
// folder kohost of the user's configuration folder ($XDG_CONFIG_HOME, else
// $HOME/.config; %APPDATA% on Windows). Empty when none of them is set; Session::open
// then refuses the store, saying why (storeProblem).
std::filesystem::path defaultStorePath();
std::string storeProblem();

// The settings a handle has, each stored under "PATH/NAME".
inline const wchar_t* const settingNames[] = {L"bmp/force24bpp", L"bmp/enablerle"};

// True when the store holds any setting under PATH; a handle on PATH otherwise has
// the defaults.
bool settingsStoredUnder(const Session& session, const std::wstring& path);

// Loads a BMP file through the module into `image`, in `format` (0: the file's own).
// The file is at most 2 GiB (file_io.h refuses larger ones).
bool loadBmp(const Session& session, const std::vector<std::uint8_t>& file, std::int32_t format,
             HostImage& image);

struct SaveOptions {
    bool rle = false;      // allow run-length coding
    bool force24 = false;  // always 24 or 32 bits
    // Save through a handle on this settings path, with its stored settings and the two
    // flags above set on it; without one, the request carries its own option list.
    std::optional<std::wstring> handlePath;
};

// Saves `image` as a BMP file through the module.
bool saveBmp(const Session& session, koImage* image, const SaveOptions& options,
             std::vector<std::uint8_t>* file);

}  // namespace kohost
