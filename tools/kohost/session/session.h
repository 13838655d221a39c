// SPDX-License-Identifier: MIT
// One kohost run: the module loaded through the reference host, and the settings store
// bound to its file. The requests kohost sends through it are in bmp_requests.h.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <kobmp/refhost.h>

namespace kohost {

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

}  // namespace kohost
