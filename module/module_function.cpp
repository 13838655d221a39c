#include "module/module_function.h"

#include "codec/bmp_reader.h"
#include "codec/bmp_writer.h"
#include "host/entry_records.h"
#include "host/error_report.h"
#include "module/format_description.h"

namespace kobmp {

bool moduleFunction(std::uint32_t code, void* record) noexcept {
    switch (code) {
        case kofn::bmpLoad:
        case kofn::bmpSave:
        case kofn::bmpSaveDefault:
        case kofn::formatDescribe:
            if (record == nullptr) {
                reportTagged(koerr::invalidArgument, nullptr);
                return false;
            }
            break;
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
        case kofn::bmpSaveDefault: {
            const auto* save = static_cast<const koSaveRequest*>(record);
            return writeBmp(save->output, save->length, save->image, 1, save->options);
        }
        default:
            return describeFormat(static_cast<koDescribeRequest*>(record));
    }
}

}  // namespace kobmp
