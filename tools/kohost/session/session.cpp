#include "tools/kohost/session/session.h"

#include <kobmp/refhost.h>
#include "tools/kohost/program/command_line.h"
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
        std::string why;
        if (!session->host().bindPropertyFile(*store, &why)) {
            *error = "cannot use the settings store " + pathText(*store) + ": " + why +
                     ". Give another file with --store, or --no-store.";
            return nullptr;
        }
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
