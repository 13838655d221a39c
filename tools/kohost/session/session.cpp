// SPDX-License-Identifier: MIT
#include "tools/kohost/session/session.h"

#include <kobmp/refhost.h>
#include "fileutil/atomic_file.h"
#include "fileutil/links.h"
#include "tools/kohost/base/command_line.h"
#include "tools/kohost/session/settings_store.h"

namespace kohost {

std::unique_ptr<Session> Session::open(const std::filesystem::path& module,
                                       const std::optional<std::filesystem::path>& store,
                                       std::string* error) {
    auto session = std::unique_ptr<Session>(new Session);
    session->modulePath_ = module;
    if (store && store->empty()) {
        *error = "there is no place for the settings store: " + storeProblem() +
                 ". Give the store with --store FILE, or use --no-store.";
        return nullptr;
    }
    if (store) {
        // A store that is a symbolic link is read, locked and written at the file it
        // points to, named once here, so that the link stays and every writer, through
        // the link or not, takes the same lock.
        std::filesystem::path target;
        std::string why;
        if (!fileutil::followLinks(*store, &target, &why) ||
            !session->host().bindPropertyFile(target, &why)) {
            *error = "cannot use the settings store " + pathText(*store) + ": " + why +
                     ". Give another file with --store, or --no-store.";
            return nullptr;
        }
        // What saves killed before their rename left beside it.
        fileutil::removeStaleTemporariesOf(target);
    }
    std::string why;
    session->module_ = refhost::LoadedModule::load(module, &why);
    if (!session->module_) {
        *error = "cannot load the module " + pathText(module) + ": " + why +
                 ". Name the module with --module FILE.";
        return nullptr;
    }
    return session;
}

std::int32_t Session::call(std::uintptr_t handle, std::uint32_t code, void* record) const {
    return module_->call(handle, code, record);
}

std::string Session::failure() const {
    const refhost::HostError error = host().currentError();
    if (error.code == 0) return "failed without an error report";
    return error.narrowMessage + " (error " + std::to_string(error.code) + ")";
}

}  // namespace kohost
