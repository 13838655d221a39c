// SPDX-License-Identifier: MIT
#include "hostcheck/run_checks.h"

#include <cstdio>
#include <string>

#include <kobmp/kobmp.hpp>
#include "fileutil/format_text.h"
#include "host/error_report.h"
#include "host/host_call.h"
#include "hostcheck/check_context.h"
#include "hostcheck/check_groups.h"
#include "hostcheck/list_building.h"
#include "module/module_info.h"
#include "platform/sync.h"

namespace hostcheck {
namespace {

// One run at a time: the checks compare the host's object counts before and after.
platform::CriticalSection runs;

// Holds the lock for a scope, so that it is left also when run() ends by an exception. A copy
// would leave the lock twice, hence the deleted copies.
class RunHold {
public:
    RunHold() { runs.enter(); }
    ~RunHold() { runs.leave(); }
    RunHold(const RunHold&) = delete;
    RunHold& operator=(const RunHold&) = delete;
};

std::string heading() {
    const std::uint32_t version = komoduleinfo.version;
    // Each part is one byte of the version, highest first: 0x01020304 prints as 1.2.3.4.
    return fileutil::formatText(
        "kobmp-hostcheck %u.%u.%u.%u: ko_call checked against the host guide", version >> 24,
        version >> 16 & 0xFF, version >> 8 & 0xFF, version & 0xFF);
}

// The order counts: checkThreads() chooses its rounds by what the context says of errors, services
// and images, so it follows the groups that exercise them.
void runAll(Context& context) {
    checkErrorReports(context);
    checkUnknownCodes(context);
    checkMemory(context);
    checkImages(context);
    checkConversions(context);
    checkValues(context);
    checkProperties(context);
    checkErrorsAfterCleanUp(context);
    checkThreads(context);
}

// The report file; a line for the report when it cannot be written.
std::string writeReportFile(const char* path, const std::string& text) {
    if (path == nullptr) return "";
    std::FILE* file = std::fopen(path, "w");
    bool written = file != nullptr && std::fputs(text.c_str(), file) >= 0;
    // fclose() stands first so that the file is closed even after a failed write. Its result
    // matters too, because buffered text may reach the disk only then.
    if (file != nullptr) written = std::fclose(file) == 0 && written;
    return written ? "" : fileutil::formatText("the report could not be written to '%s'\n", path);
}

void copyText(koHostCheckRequest& request, const std::string& text) {
    // The full length, even when the copy is cut: for a text of 500 characters and a capacity of
    // 100, the caller gets 99 and a terminator, and can see that 500 were needed.
    request.length = static_cast<std::int32_t>(text.size());
    // This also keeps a capacity of zero or less from turning into a huge size in the subtraction
    // below.
    if (request.text == nullptr || request.capacity < 1) return;
    const std::size_t room = static_cast<std::size_t>(request.capacity) - 1;
    const std::size_t length = text.size() < room ? text.size() : room;
    text.copy(request.text, length);
    request.text[length] = '\0';
}

std::int32_t run(koHostCheckRequest* request, koDescribeRequest* describe) {
    const RunHold hold;
    // Stands in for the request when only a description is asked for, so the checks need no null
    // test.
    const koHostCheckRequest none{};
    const koHostCheckRequest& asked = request != nullptr ? *request : none;
    Report report;
    Context context(asked, report);
    if (!context.counts.available()) {
        report.notChecked(
            "whether releases release (ownership and leaks): the request hands over no "
            "countObjects");
    }
    runAll(context);
    // A description that cannot be built makes the result 0 without counting as a deviation.
    const bool described = describe == nullptr || buildDescription(&describe->list);
    // The report reaches the developer on every road the request opens.
    std::string text = report.text(heading());
    // The file gets the text without the line about its own failure; standard error and the
    // request's buffer get both.
    text += writeReportFile(asked.reportFile, text);
    if ((asked.flags & koHostCheckQuiet) == 0) {
        std::fputs(text.c_str(), stderr);
        std::fflush(stderr);
    }
    if (request != nullptr) {
        copyText(*request, text);
        request->deviations = report.deviations();
        request->unserved = report.unservedCount();
    }
    if (report.deviations() == 1) {
        kobmp::reportError(
            koerr::invalidArgument,
            L"[kobmp-hostcheck] 1 deviation from the host guide; the report names it");
    } else if (report.deviations() > 1) {
        kobmp::reportError(koerr::invalidArgument,
                           L"[kobmp-hostcheck] %i deviations from the host guide; the report "
                           L"names each",
                           report.deviations());
    }
    return report.deviations() == 0 && described ? 1 : 0;
}

}  // namespace

std::int32_t runHostCheck(koHostCheckRequest* request, koDescribeRequest* describe) noexcept {
    if (kobmp::installedHostFunction() == nullptr) {
        std::fputs("kobmp-hostcheck: no ko_call is installed (0x1003FFFF): nothing to check\n",
                   stderr);
        return 0;
    }
    // An exception that left this noexcept function would end the process. The lock is already
    // left when the handler runs.
    try {
        return run(request, describe);
    } catch (...) {
        kobmp::reportError(koerr::noMemory, L"[kobmp-hostcheck] out of memory while checking");
        return 0;
    }
}

}  // namespace hostcheck
