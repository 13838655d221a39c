#include "module/module_entry.h"

#include "host/entry_records.h"
#include "host/error_report.h"
#include "host/host_call.h"
#include "module/module_function.h"
#include "module/module_info.h"

namespace kobmp {

std::int32_t moduleEntry(std::uintptr_t handle, std::uint32_t code, void* record) noexcept {
    (void)handle;
    switch (code) {
        case kofn::installHost:
            if (record == nullptr) return 0;
            installHostFunction(static_cast<koInstallHost*>(record)->hostFunction);
            return 1;
        case kofn::fetchModuleInfo:
            if (record == nullptr) return 0;
            static_cast<koFetchModuleInfo*>(record)->info = &komoduleinfo;
            return 1;
        case kofn::handleCreateWide:
        case kofn::handleCreateNarrow:
        case kofn::handleDelete:
            reportError(koerr::unsupportedFunction, L"[komodule]");
            return 0;
        default:
            return moduleFunction(code, record) ? 1 : 0;
    }
}

}  // namespace kobmp
