// SPDX-License-Identifier: MIT
// Error reports and the text queries that read them back, and codes the host does not
// serve.
#include <cwchar>

#include <kobmp/kobmp.hpp>
#include "fileutil/format_text.h"
#include "fileutil/text_convert.h"
#include "host/error_report.h"
#include "host/host_call.h"
#include "hostcheck/check_context.h"
#include "hostcheck/check_groups.h"
#include "hostcheck/guide_sections.h"

namespace hostcheck {
namespace {

// Checks that error reports become the current error, that the text queries respect the buffer
// they are given, and that unknown codes are refused with an error. The checks share one pattern:
// plant an error with a mark, make the call, then see whether the planted error is still there.
// checkErrorReports has to run before checkUnknownCodes, because it probes the queries on which
// later reads depend. It also records in the context whether reports land.
constexpr char argumentsHint[] =
    "format the arguments as the guide says (Windows: the field is the va_list itself; "
    "elsewhere it is the address of a va_list, to copy with va_copy)";

// The report shapes the module sends: wide formats with %i, %08x and %ls, narrow ones
// with %i, and no format at all.
struct ReportCase {
    // Completes messages such as "%s became the current error", so it is worded as a noun phrase.
    const char* what;
    std::int32_t code;
    void (*send)();
    // Never null, because checkReport dereferences it to choose a hint; a report without a format
    // expects an empty string.
    const wchar_t* expected;
    bool ascii;  // the narrow query must then give the same text
};

// Entry 0 has a role of its own: checkErrorReports decides reportsLand by it, so another shape put
// first changes what that flag means.
const ReportCase reportCases[] = {
    {"a wide report with %i and %ls", koerr::invalidData,
     [] {
         kobmp::reportError(koerr::invalidData, L"[kobmp-hostcheck] (height=%i) (name='%ls'?)", -2,
                            L"bmp/enablerle");
     },
     L"[kobmp-hostcheck] (height=-2) (name='bmp/enablerle'?)", true},
    {"a wide report whose %ls argument is not ASCII", koerr::invalidArgument,
     [] {
         kobmp::reportError(koerr::invalidArgument, L"[kobmp-hostcheck] (name='%ls'?)",
                            L"caf\u00e9/\u65e5\u672c");
     },
     L"[kobmp-hostcheck] (name='caf\u00e9/\u65e5\u672c'?)", false},
    {"a wide report with %08x", koerr::unsupportedFunction,
     [] {
         kobmp::reportError(koerr::unsupportedFunction, L"[kobmp-hostcheck] (function=%08x?)",
                            0x1104001Du);
     },
     L"[kobmp-hostcheck] (function=1104001d?)", true},
    {"a narrow report with %i", koerr::noMemory,
     [] {
         kobmp::reportErrorNarrow(koerr::noMemory, "[kobmp-hostcheck] (buffer=%i < %i)", 70, 100);
     },
     L"[kobmp-hostcheck] (buffer=70 < 100)", true},
    {"a wide report without a format", koerr::invalidArgument,
     [] { kobmp::reportError(koerr::invalidArgument, nullptr); }, L"", true},
    {"a narrow report without a format", koerr::noMemory,
     [] { kobmp::reportErrorNarrow(koerr::noMemory, nullptr); }, L"", true},
};

// True when the report became the current error, text and all.
bool checkReport(Context& context, const ReportCase& report) {
    // Several cases share a code, so an error left by an earlier case could pass for this one.
    // With a planted error in place, a report that does nothing leaves the planted code to be
    // found.
    plantError(context.mark());
    report.send();
    const CurrentError error = context.errors.read();
    if (!context.report.check(
            error.code == report.code, section::errorReport,
            fileutil::formatText("%s (code %s) did not become the current error: the error "
                                 "text query gives %s",
                                 report.what, codeText(report.code).c_str(),
                                 describeError(error).c_str()))) {
        // The text then belongs to some other error, and comparing it would only add a second
        // finding for the same cause.
        return false;
    }
    const std::string expected = fileutil::toUtf8(report.expected);
    // A report lands only when code and text both match; a right code with a wrongly formatted
    // text still makes the result false.
    const bool landed = context.report.check(
        error.text == report.expected, section::errorReport,
        fileutil::formatText(
            "%s became the current error with the text '%s', not '%s': %s", report.what,
            fileutil::toUtf8(error.text).c_str(), expected.c_str(),
            *report.expected != 0 ? argumentsHint : "a report without a format has no message"));
    std::int32_t code = 0;
    std::string narrow;
    // Without the wide query, read already took its answer from the narrow one, and this would
    // compare that query with itself. The outcome goes to the report but does not change landed.
    if (report.ascii && context.errors.wideServed() && context.errors.readNarrow(code, narrow)) {
        context.report.check(
            code == report.code && narrow == expected, section::perThread,
            fileutil::formatText("after %s, the narrow error text query gives code %s '%s', "
                                 "the wide one code %s '%s'",
                                 report.what, codeText(code).c_str(), narrow.c_str(),
                                 codeText(error.code).c_str(), expected.c_str()));
    }
    return landed;
}

// A query whose buffer is shorter than the text: nothing past the capacity may change,
// and an answer must end within it.
template <class Char>
void checkShortQuery(Context& context, std::uint32_t code, const char* form) {
    // The planted text is longer than 32 characters, so it cannot fit: the host has to cut it to 7
    // characters and a terminator, or refuse.
    constexpr std::int32_t capacity = 8;
    constexpr Char untouched = Char{'#'};
    // Twice the capacity told to the host: elements 0 to 7 are offered, and 8 to 15 are a guard
    // area that shows an overrun.
    Char buffer[2 * capacity];
    for (Char& c : buffer) c = untouched;
    koErrorText record{0, buffer, capacity};
    const bool answered = kobmp::callHost(koNoHandle, code, &record) != 0;
    bool past = false;
    for (std::int32_t i = capacity; i < 2 * capacity; ++i) past = past || buffer[i] != untouched;
    // Checked for a refused query too, since a host may write before it answers 0.
    context.report.check(!past, section::perThread,
                         fileutil::formatText("the %s error text query wrote past a capacity of "
                                              "%d characters (terminator included)",
                                              form, capacity));
    // The buffer held only '#' before the call, so a zero found here was written by the host.
    bool terminated = false;
    for (std::int32_t i = 0; i < capacity; ++i) terminated = terminated || buffer[i] == Char{0};
    context.report.check(!answered || terminated, section::perThread,
                         fileutil::formatText("the %s error text query answered a capacity of %d "
                                              "characters with no terminator within them",
                                              form, capacity));
}

void checkQueries(Context& context) {
    const int mark = context.mark();
    plantError(mark);
    if (context.errors.wideServed()) checkShortQuery<wchar_t>(context, kofn::errorTextWide, "wide");
    if (context.errors.narrowServed()) {
        checkShortQuery<char>(context, kofn::errorTextNarrow, "narrow");
    }
    // Asks for the code alone. A host may refuse this, but if it answers, the code has to be the
    // planted one.
    koErrorText record{0, nullptr, 0};
    // checkErrorReports gets here only when at least one query is served, so the fallback to the
    // narrow one is valid.
    const std::uint32_t code =
        context.errors.wideServed() ? kofn::errorTextWide : kofn::errorTextNarrow;
    const bool answered = kobmp::callHost(koNoHandle, code, &record) != 0;
    context.report.check(!answered || record.code == plantedCode(mark), section::perThread,
                         "an error text query without a buffer (null, capacity 0) gave code " +
                             codeText(record.code) + ", not the current error's");
}

}  // namespace

void checkErrorReports(Context& context) {
    // Has to come first: available and every later read go by the flags that this sets.
    context.errors.probe(context.report);
    if (!context.errors.available()) {
        // The reports still go out, in every shape, as the module sends them.
        for (const ReportCase& report : reportCases) report.send();
        context.report.notChecked(
            "what reports, the error bracket and failures leave as the current error, and that "
            "it is kept per thread: the host answers neither error text query");
        return;
    }
    // The first shape is the one the checker plants its own errors with.
    context.reportsLand = checkReport(context, reportCases[0]);
    // Entry 0 has already run and is skipped by its address. The results of the others reach the
    // report but leave reportsLand alone.
    for (const ReportCase& report : reportCases) {
        if (&report != &reportCases[0]) checkReport(context, report);
    }
    // checkQueries compares answers with a planted error. If reports do not land, it would blame
    // the queries for a fault of the report.
    if (context.reportsLand) checkQueries(context);
}

void checkUnknownCodes(Context& context) {
    struct UnknownCode {
        std::uintptr_t handle;
        std::uint32_t code;
    };
    // One code for each way of calling: without a handle, on the property store and on the image
    // service.
    constexpr UnknownCode unknownCodes[] = {
        {koNoHandle, 0x1004FFFFu}, {koPropertyStore, 0x1100FFFFu}, {koImageService, 0x1104FFFFu}};
    // Set once unservedCode has been taken from a refusal, so that later refusals do not overwrite
    // it.
    bool learnt = false;
    for (const UnknownCode& unknown : unknownCodes) {
        const int mark = context.mark();
        plantError(mark);
        // Gives a host that writes to the record anyway 64 zeroed bytes to write into.
        std::uint64_t record[8] = {};
        const std::int32_t result = kobmp::callHost(unknown.handle, unknown.code, record);
        const std::string asked =
            fileutil::formatText("code 0x%08X on handle 0x%llX, which the guide does not list,",
                                 unknown.code, static_cast<unsigned long long>(unknown.handle));
        context.report.check(result == 0, section::callShape,
                             fileutil::formatText("%s was answered %d: a host answers a code it "
                                                  "does not serve with 0",
                                                  asked.c_str(), result));
        // After a non-zero answer the current error says nothing about how the host refuses a
        // code, so nothing is learnt from it.
        if (result != 0 || !context.errors.available()) continue;
        const CurrentError error = context.errors.read();
        // An error that is no longer the planted one came with the refusal. A host that uses
        // 0x1011 thus has 0x1011 stored as its unservedCode. If the planted error stays each time,
        // unservedCode is not touched.
        if (!learnt && !isPlanted(error, mark)) {
            context.unservedCode = error.code;
            learnt = true;
        }
        // Comes after the learning step, so a code can be learnt even where the check below is
        // skipped.
        if (!context.errorsVisible()) continue;
        context.report.check(!isPlanted(error, mark), section::callShape,
                             asked +
                                 " left the current error as it was: a host makes that "
                                 "failure its current error (the reference host uses 0x1011)");
    }
}

}  // namespace hostcheck
