// SPDX-License-Identifier: MIT
#include "hostcheck/checker_entry.h"

#include <kobmp/kobmp.hpp>
#include "host/error_report.h"
#include "host/host_call.h"
#include "hostcheck/run_checks.h"
#include "module/module_info.h"

namespace hostcheck {
namespace {

// A host that loads the checker in place of kobmp learns why its loads and saves fail.
std::int32_t refuse(std::uint32_t code) {
    kobmp::reportError(koerr::unsupportedFunction,
                       L"[kobmp-hostcheck] (function=%08x?) the host checker serves 0x110400C0 "
                       L"and describe (0x11040027) alone: load kobmp for pictures",
                       code);
    // The answer is 0 like other failures; the report sent just before carries the reason.
    return 0;
}

}  // namespace

// Dispatches on the code alone and ignores the handle.
std::int32_t checkerEntry(std::uintptr_t, std::uint32_t code, void* record) noexcept {
    switch (code) {
        case kofn::installHost:
            if (record == nullptr) return 0;
            // Reports and checks reach the host through this pointer, so the install request has
            // to come before the others.
            kobmp::installHostFunction(static_cast<koInstallHost*>(record)->hostFunction);
            return 1;
        case kofn::fetchModuleInfo:
            if (record == nullptr) return 0;
            // Lends the address of the module's static record, which the host must not free.
            static_cast<koFetchModuleInfo*>(record)->info = &komoduleinfo;
            return 1;
        case kofn::hostCheck:
            // The request kind is told by which argument is filled: the check request goes first,
            // describe second.
            return runHostCheck(static_cast<koHostCheckRequest*>(record), nullptr);
        case kofn::formatDescribe:
            // Caught here because the first argument is already null for describe, and
            // runHostCheck would receive no record at all.
            if (record == nullptr) {
                kobmp::reportError(koerr::invalidArgument, L"[kobmp-hostcheck]");
                return 0;
            }
            return runHostCheck(nullptr, static_cast<koDescribeRequest*>(record));
        default: return refuse(code);
    }
}

}  // namespace hostcheck
