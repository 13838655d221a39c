// SPDX-License-Identifier: MIT
#include "module/module_function.h"

#include <kobmp/kobmp.hpp>
#include "codec/any_kind_reader.h"
#include "codec/bmp_inspect.h"
#include "codec/bmp_layout.h"
#include "codec/bmp_reader.h"
#include "codec/bmp_writer.h"
#include "host/error_report.h"
#include "host/host_services.h"
#include "module/format_description.h"

namespace kobmp {
namespace {

// A save in the BMP format whatever file format the record names.
bool saveDefault(const koSaveRequest& save, const BmpSettings* settings) {
    // The request's own options win; a list is built only when there are none and a handle has
    // passed its settings.
    koVariant* built =
        save.options == nullptr && settings != nullptr ? buildSettingsList(*settings) : nullptr;
    // When no list was built, save.options goes through as it came, null or not.
    const bool saved = writeBmp(save.output, save.length, save.image, bmp::fileFormatNumber,
                                built != nullptr ? built : save.options);
    // Released only after writeBmp has returned, and only if built here; the caller's options stay
    // the caller's.
    if (built != nullptr) host::releaseValue(built);
    return saved;
}

}  // namespace

// Goes over the code twice: the first switch refuses unknown codes and null records, so the second
// can use the record unchecked. A new function needs a case in both.
bool moduleFunction(std::uint32_t code, void* record, const BmpSettings* settings) noexcept {
    switch (code) {
        case kofn::bmpLoad:
        case kofn::bmpSave:
        case kofn::bmpSaveDefault:
        case kofn::formatDescribe:
        case kofn::bmpInspect:
        case kofn::bmpLoadAny:
            if (record == nullptr) {
                reportTagged(koerr::invalidArgument, nullptr);
                return false;
            }
            break;
        // The code is judged before the record, so an unknown code is reported as unsupported even
        // with a null record.
        default:
            reportError(koerr::unsupportedFunction, L"[kobmp] (function=%08x?)", code);
            return false;
    }
    switch (code) {
        case kofn::bmpLoad: {
            const auto* load = static_cast<const koLoadRequest*>(record);
            return readBmp(load->data, load->length, load->image, load->wantedFormat);
        }
        case kofn::bmpSave: {
            const auto* save = static_cast<const koSaveRequest*>(record);
            return writeBmp(save->output, save->length, save->image, save->fileFormat,
                            save->options);
        }
        case kofn::bmpSaveDefault:
            return saveDefault(*static_cast<const koSaveRequest*>(record), settings);
        case kofn::bmpInspect: return inspectBmp(*static_cast<const koBmpInspectRequest*>(record));
        case kofn::bmpLoadAny: {
            const auto* load = static_cast<const koLoadRequest*>(record);
            return readAnyBmp(load->data, load->length, load->image, load->wantedFormat);
        }
        // Only formatDescribe gets here, since the first switch has turned away everything without
        // a case above. A code added to the first switch alone would have its record taken for a
        // koDescribeRequest.
        default: return describeFormat(static_cast<koDescribeRequest*>(record));
    }
}

}  // namespace kobmp
