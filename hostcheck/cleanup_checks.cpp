// SPDX-License-Identifier: MIT
// A failure's error must outlive the module's clean-up after it: the release inside the
// error bracket, the save's temporary image given back after a failed conversion, a work
// block given back after the module's own report.
#include <kobmp/kobmp.hpp>
#include "host/error_report.h"
#include "host/host_call.h"
#include "host/host_services.h"
#include "hostcheck/check_context.h"
#include "hostcheck/check_groups.h"
#include "hostcheck/guide_sections.h"

namespace hostcheck {
namespace {

// Plants an error, runs the clean-up, and checks that the error still stands.
template <class CleanUp>
void checkStands(Context& context, const char* section, const char* cleanUp, const char* rule,
                 CleanUp&& run) {
    const int mark = context.mark();
    plantError(mark);
    run();
    const CurrentError error = context.errors.read();
    context.report.check(isPlanted(error, mark), section,
                         std::string("a report followed by ") + cleanUp + " left " +
                             describeError(error) +
                             " as the current error, not the report: " + rule);
}

constexpr char bracketRule[] = "the failure's error must stay the current one across the clean-up";
constexpr char standsRule[] = "the error of a failed request must stay the current one";

}  // namespace

void checkErrorsAfterCleanUp(Context& context) {
    if (!context.errorsVisible()) return;
    koVariant* value = nullptr;
    const std::int32_t one = 1;
    if (context.serves(service::createValue) && context.serves(service::releaseValue) &&
        kobmp::host::createValue(&value, koOptionEnableRle, kotype::integer, 4, 1, &one) &&
        value != nullptr) {
        checkStands(context, section::bracket,
                    "the bracket's open, the release of a value and the close", bracketRule, [&] {
                        kobmp::ErrorBracket bracket;
                        kobmp::host::releaseValue(value);
                    });
    } else {
        checkStands(context, section::bracket, "the bracket's open and close", bracketRule,
                    [] { kobmp::ErrorBracket bracket; });
    }
    koImage* image = nullptr;
    if (context.serves(service::imageCreate) && kobmp::host::createImage(&image) &&
        image != nullptr) {
        checkStands(context, section::imageConvert,
                    "the release of a save's temporary image (0x1104000A)", standsRule,
                    [&] { kobmp::host::releaseImage(image); });
    }
    void* block = context.serves(service::memory) ? kobmp::host::allocateBlock(64) : nullptr;
    if (block != nullptr) {
        checkStands(context, section::requests, "giving a work block back (memory, size 0)",
                    standsRule, [&] { kobmp::freeHostBlock(block); });
    }
}

}  // namespace hostcheck
