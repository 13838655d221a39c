// SPDX-License-Identifier: MIT
#include "refhost/call_log.h"

#include <cstring>

#include <kobmp/kobmp.hpp>
#include "fileutil/format_text.h"
#include "fileutil/text_convert.h"

namespace refhost::detail {
namespace {

// A null pointer is logged as (null) without quotes, which keeps it apart from an empty string,
// logged as ''.
std::string quoted(const wchar_t* text) {
    return text == nullptr ? std::string("(null)")
                           : std::string("'").append(fileutil::toUtf8(text)).append("'");
}

// The block pointer decides how the request reads: null is an allocation, even of size 0, and
// anything else is a free. A free with a nonzero size shows that size, so the odd request stands
// out in the log.
std::string describeMemory(const koMemoryRequest& request) {
    if (request.block == nullptr) return fileutil::formatText("alloc size=%d", request.size);
    if (request.size == 0) return "free";
    return fileutil::formatText("free size=%d", request.size);
}

// Only the capacity is shown, because the code is an output: serveErrorText writes it after this
// description has been made.
std::string describeErrorText(const koErrorText& query) {
    return fileutil::formatText("capacity=%d", query.capacity);
}

// The report's text is missing here on purpose of order: the report services append it to the log
// text once they have formatted it.
std::string describeReport(const koErrorReport& report) {
    return fileutil::formatText("code=%d", report.code);
}

std::string describeValueCreate(const koValueCreate& record) {
    std::string text = fileutil::formatText("id=0x%X type=%u size=%u count=%u", record.id,
                                            record.type, record.elementSize, record.count);
    // The data is read only when the record itself says it is a 4-byte integer and the pointer is
    // not null. With a larger count, just the first element is shown.
    if (record.type == kotype::integer && record.elementSize == 4 && record.data != nullptr) {
        std::int32_t value;
        // Copied rather than read through a cast pointer, since nothing here guarantees that the
        // module's data is aligned for a 32-bit integer.
        std::memcpy(&value, record.data, sizeof value);
        text += fileutil::formatText(" value=%d", value);
    }
    return text;
}

// These are the sizes the module asked with. The value itself is not there yet, as the record is
// described before the service runs.
std::string describeValueRead(const koValueRead& record) {
    return fileutil::formatText("type=%u size=%u count=%u destination=%d", record.type,
                                record.elementSize, record.count, record.destinationSize);
}

std::string describeChildFind(const koChildFind& record) {
    return fileutil::formatText("id=0x%X", record.id);
}

std::string describePropertyRead(const koPropertyRead& record) {
    return quoted(record.name) + fileutil::formatText(" capacity=%d", record.capacity);
}

std::string describePropertyWrite(const koPropertyWrite& record) {
    return quoted(record.name) + " text=" + quoted(record.text);
}

std::string describeImageSize(const koImageSize& record) {
    return fileutil::formatText("format=%d width=%d height=%d", record.format, record.width,
                                record.height);
}

// The images are compared by address and not opened, so a bad image pointer cannot crash the log.
std::string describeImageConvert(const koImageConvert& record) {
    return fileutil::formatText("format=%d width=%d height=%d", record.format, record.width,
                                record.height) +
           (record.destination == record.source ? " in place" : "");
}

// Record is deduced from the describing function, so the pairing in describeRecord's switch fixes
// the type that the untyped parameter is cast to. A wrong pairing would still compile and read the
// wrong fields. Null is caught here because serveCall describes a record before its service can
// refuse it.
template <class Record>
std::string describeWith(const void* parameter, std::string (*describe)(const Record&)) {
    if (parameter == nullptr) return "(null record)";
    return describe(*static_cast<const Record*>(parameter));
}

}  // namespace

// Switches on the code alone. serveCall has already matched handle and code together, and does not
// ask for calls it found no service for.
std::string describeRecord(std::uint32_t code, const void* parameter) {
    switch (code) {
        case kofn::errorTextWide:
        case kofn::errorTextNarrow: return describeWith(parameter, describeErrorText);
        case kofn::errorReportWide:
        case kofn::errorReportNarrow: return describeWith(parameter, describeReport);
        case kofn::memory: return describeWith(parameter, describeMemory);
        case kofn::valueCreate: return describeWith(parameter, describeValueCreate);
        case kofn::valueRead: return describeWith(parameter, describeValueRead);
        case kofn::childFind: return describeWith(parameter, describeChildFind);
        case kofn::propertyRead: return describeWith(parameter, describePropertyRead);
        case kofn::propertyWrite: return describeWith(parameter, describePropertyWrite);
        case kofn::imageSize: return describeWith(parameter, describeImageSize);
        case kofn::imageConvert: return describeWith(parameter, describeImageConvert);
        default: return "";  // no record, or none worth decoding
    }
}

void recordCall(HostState& state, LoggedCall call) {
    const std::lock_guard lock(state.mutex);
    // A limit of 0 must leave here: an empty log would otherwise pass the size test below and
    // pop_front would run on nothing.
    if (!state.logging || state.logLimit == 0) return;
    // The oldest entry makes room before the new one goes in, so the log never grows past the
    // limit. With a limit of 3, the fourth call drops the first and logDropped becomes 1.
    if (state.log.size() >= state.logLimit) {
        state.log.pop_front();
        ++state.logDropped;
    }
    state.log.push_back(std::move(call));
}

}  // namespace refhost::detail
