// SPDX-License-Identifier: MIT
#include "hostcheck/current_error.h"

#include <cwchar>

#include <kobmp/kobmp.hpp>
#include "fileutil/format_text.h"
#include "fileutil/text_convert.h"
#include "host/error_report.h"
#include "host/host_call.h"
#include "hostcheck/report.h"
#include "hostcheck/services.h"

namespace hostcheck {
namespace {

// Reads back the current error through the host's wide and narrow text queries, and plants
// recognisable errors to compare it with. probe settles which queries are answered and keeps that
// in two flags; read and readNarrow go by these flags, so before a probe they yield no error. A
// planted error is recognised later by rebuilding its code and text from the same mark.
constexpr std::int32_t textCapacity = 1024;
constexpr std::int32_t firstPlantedCode = 0x7E00;
constexpr wchar_t plantedFormat[] = L"[kobmp-hostcheck] planted error %i";

template <class Char>
bool query(std::uint32_t code, std::int32_t& errorCode, std::basic_string<Char>& text) {
    Char buffer[textCapacity] = {};
    koErrorText record{0, buffer, textCapacity};
    if (kobmp::callHost(koNoHandle, code, &record) == 0) return false;
    // A host may fill all 1024 characters, so the last one is forced to zero before the assignment
    // below looks for a terminator.
    buffer[textCapacity - 1] = Char{0};
    errorCode = record.code;
    text = buffer;
    return true;
}

}  // namespace

void ErrorReader::probe(Report& report) {
    CurrentError error;
    std::string narrow;
    wide_ = query(kofn::errorTextWide, error.code, error.text);
    narrow_ = query(kofn::errorTextNarrow, error.code, narrow);
    if (!wide_) report.unserved(service::errorTextWide, "answered 0");
    if (!narrow_) report.unserved(service::errorTextNarrow, "answered 0");
}

CurrentError ErrorReader::read() const {
    CurrentError error;
    if (wide_) {
        // The result is dropped: should the query fail here, error keeps code 0 and an empty text.
        query(kofn::errorTextWide, error.code, error.text);
    } else if (narrow_) {
        std::string text;
        query(kofn::errorTextNarrow, error.code, text);
        error.text = fileutil::fromUtf8(text);
    }
    return error;
}

bool ErrorReader::readNarrow(std::int32_t& code, std::string& text) const {
    return narrow_ && query(kofn::errorTextNarrow, code, text);
}

void plantError(int mark) { kobmp::reportError(plantedCode(mark), plantedFormat, mark); }

std::int32_t plantedCode(int mark) { return firstPlantedCode + mark; }

bool isPlanted(const CurrentError& error, int mark) {
    wchar_t expected[64];
    // The fixed text takes 32 characters and an int at most 11, so 64 leaves room for the
    // terminator.
    std::swprintf(expected, sizeof expected / sizeof *expected, plantedFormat, mark);
    return error.code == plantedCode(mark) && error.text == expected;
}

std::string codeText(std::int32_t code) {
    // 255 gives "255", 256 gives "0x100", and a negative code such as -1 gives "0xFFFFFFFF".
    if (code >= 0 && code < 0x100) return fileutil::formatText("%d", code);
    return fileutil::formatText("0x%X", static_cast<unsigned>(code));
}

std::string describeError(const CurrentError& error) {
    return "code " + codeText(error.code) + " '" + fileutil::toUtf8(error.text) + "'";
}

}  // namespace hostcheck
