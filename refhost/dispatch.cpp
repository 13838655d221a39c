// SPDX-License-Identifier: MIT
// ko_call: every call a module makes reaches its service here, is counted, may be made
// to fail on request, and is logged with its decoded record and result.
#include <exception>
#include <new>

#include "fileutil/format_text.h"
#include "refhost/call_log.h"
#include "refhost/errors.h"
#include "refhost/faults.h"
#include "refhost/host_state.h"
#include "refhost/image_convert.h"
#include "refhost/images.h"
#include "refhost/memory.h"
#include "refhost/properties.h"
#include "refhost/values.h"

namespace refhost {
namespace detail {

namespace {

// There is nothing to do, but the row in the table makes the notice a known call that succeeds and
// is counted and logged like the others.
std::int32_t serveDetachNotice(HostState&, void*, std::string&) { return 1; }

// Handle and code together identify a service. The name goes into the log and into the message of
// an injected failure.
struct Service {
    std::uintptr_t handle;
    std::uint32_t code;
    const char* name;
    ServiceHandler serve;
};

// A new service needs a row here, or its calls end as unsupportedFunction; it also needs a case in
// describeRecord if its record is to be logged. The first matching row wins, so a pair must not
// appear twice.
constexpr Service services[] = {
    {koNoHandle, kofn::errorTextWide, "error text wide", serveErrorTextWide},
    {koNoHandle, kofn::errorTextNarrow, "error text narrow", serveErrorTextNarrow},
    {koNoHandle, kofn::errorReportWide, "error report wide", serveReportWide},
    {koNoHandle, kofn::errorReportNarrow, "error report narrow", serveReportNarrow},
    {koNoHandle, kofn::errorBracketOpen, "error bracket open", serveBracketOpen},
    {koNoHandle, kofn::errorBracketClose, "error bracket close", serveBracketClose},
    {koNoHandle, kofn::memory, "memory", serveMemory},
    {koNoHandle, kofn::detachNotice, "detach notice", serveDetachNotice},
    {koNoHandle, kofn::valueCreate, "value create", serveValueCreate},
    {koNoHandle, kofn::childAdd, "child add", serveChildAdd},
    {koNoHandle, kofn::childFind, "child find", serveChildFind},
    {koNoHandle, kofn::valueRead, "value read", serveValueRead},
    {koNoHandle, kofn::valueRelease, "value release", serveValueRelease},
    {koPropertyStore, kofn::propertyRead, "property read", servePropertyRead},
    {koPropertyStore, kofn::propertyWrite, "property write", servePropertyWrite},
    {koImageService, kofn::imageCreate, "image create", serveImageCreate},
    {koImageService, kofn::imageSize, "image size", serveImageSize},
    {koImageService, kofn::imageConvert, "image convert", serveImageConvert},
    {koImageService, kofn::imageRelease, "image release", serveImageRelease},
};

// Both parts must match: a known code sent to the wrong handle gives null, just like an unknown
// code.
const Service* findService(std::uintptr_t handle, std::uint32_t code) {
    for (const Service& service : services) {
        if (service.handle == handle && service.code == code) return &service;
    }
    return nullptr;
}

// The steps keep a fixed order: describe, admit, serve, record. The description comes first so
// that it shows the record as the module passed it, before a service writes results into it. If a
// service throws, recordCall is not reached: the call has been counted but does not appear in the
// log.
std::int32_t serveCall(std::uintptr_t handle, std::uint32_t code, void* parameter) {
    HostState& state = hostState();
    const Service* service = findService(handle, code);
    std::string text;
    if (service == nullptr) {
        text = fileutil::formatText("unknown function 0x%08X on handle 0x%llX", code,
                                    static_cast<unsigned long long>(handle));
    } else {
        text = service->name;
        if (std::string record = describeRecord(code, parameter); !record.empty()) {
            text += " " + record;
        }
    }
    // Runs before the test for a missing service, so unknown functions are counted too and can be
    // made to fail.
    const CallAdmission admission = admitCall(state, code);
    std::int32_t result;
    // An injected failure replaces the service entirely, so the call has none of its side effects.
    // It looks like memory running out. After failNthCall(3) the message says call 3, even if
    // callCount already stands at 13.
    if (admission.injected) {
        result = failWith(koerr::noMemory,
                          fileutil::formatText(
                              "refhost: injected failure of call %ld (%s)", admission.shownNumber,
                              service != nullptr ? service->name : "unknown function"));
    } else if (service == nullptr) {
        result = failWith(koerr::unsupportedFunction, "refhost: " + text);
    } else {
        // The service gets the log text by reference and may add to it, as the report services do
        // with their message. That is why the text is moved into the log only afterwards.
        result = service->serve(state, parameter, text);
    }
    recordCall(state, LoggedCall{handle, code, std::move(text), result});
    return result;
}

}  // namespace
}  // namespace detail

namespace {

// Noting a failure may itself run out of memory; the call then fails all the same.
std::int32_t failQuietly(std::int32_t code, const char* message) noexcept {
    // failWith builds strings and so can throw. The catch returns the same 0 that failWith would,
    // and the thread's error may then stay as it was.
    try {
        return detail::failWith(code, message);
    } catch (...) {
        return 0;
    }
}

}  // namespace

// Nothing thrown inside the host may cross back into a module.
extern "C" std::int32_t ko_call(std::uintptr_t handle, std::uint32_t code, void* parameter) {
    try {
        // Memory running out is told apart from other exceptions so that the module can see
        // noMemory as the code; in both cases the call returns 0.
        return detail::serveCall(handle, code, parameter);
    } catch (const std::bad_alloc&) {
        return failQuietly(koerr::noMemory, "refhost: out of memory");
    } catch (...) {
        return failQuietly(koerr::invalidArgument, "refhost: unexpected failure");
    }
}

}  // namespace refhost
