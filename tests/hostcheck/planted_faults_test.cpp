// SPDX-License-Identifier: MIT
// Hosts with one fault planted: the reference host with one service wrapped to
// misbehave. The checker must fail each and name the fault in the guide's words; a
// service left out is no fault, only a request the host cannot serve.
#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <vector>

#include <kobmp/kobmp.hpp>
#include <kobmp/refhost.h>
#include "codec/pixel_layout.h"
#include "tests/hostcheck/checker_fixture.h"

namespace hostcheck::test {
namespace {

// A code the reference host does not know: it answers 0 and makes that its error, as
// for any service it lacks.
constexpr std::uint32_t unknownCode = 0xFFFFFFFFu;

// bytesPerPixel gives 0 for a format it does not know. The 2 suits the RGB565 format that the test
// passes as the host's own.
int hostBytesPerPixel(std::int32_t format) {
    const int bytes = kobmp::bytesPerPixel(format);
    return bytes != 0 ? bytes : 2;  // the reference host's own formats
}

// Picks out the one call that the two image faults spoil: an image-size request that succeeded and
// left an image with pixels. The parameter is cast only after handle and code have shown what it
// points to. For anything else the null result makes the wrapper pass the host's answer on
// unchanged.
koImage* sizedImage(std::uintptr_t handle, std::uint32_t code, void* parameter,
                    std::int32_t result) {
    if (result == 0 || handle != koImageService || code != kofn::imageSize) return nullptr;
    koImage* image = static_cast<koImageSize*>(parameter)->image;
    return image->width > 0 && image->height > 0 ? image : nullptr;
}

// Rows one byte shorter than their pixels.
extern "C" std::int32_t strideTooShort(std::uintptr_t handle, std::uint32_t code, void* parameter) {
    // The reference host sizes the image first, so the buffer is real and only the number reported
    // about it is changed afterwards.
    const std::int32_t result = refhost::ko_call(handle, code, parameter);
    if (koImage* image = sizedImage(handle, code, parameter, result)) {
        // For 3 pixels of 3 bytes this gives 3 x 3 - 1 = 8, one less than the 9 bytes a row needs,
        // as the expected words say.
        image->bytesPerLine = image->width * hostBytesPerPixel(image->format) - 1;
    }
    return result;
}

// A buffer counted without the rows' padding.
extern "C" std::int32_t bufferWithoutPadding(std::uintptr_t handle, std::uint32_t code,
                                             void* parameter) {
    const std::int32_t result = refhost::ko_call(handle, code, parameter);
    if (koImage* image = sizedImage(handle, code, parameter, result)) {
        // For 3 x 2 pixels of 3 bytes this gives 18. The expected words ask for 21, which fits
        // rows 12 bytes apart: the second starts at 12 and ends at 21.
        image->bufferSize = image->width * hostBytesPerPixel(image->format) * image->height;
    }
    return result;
}

// A release that does not release.
extern "C" std::int32_t releaseKeepsValues(std::uintptr_t handle, std::uint32_t code,
                                           void* parameter) {
    // The call is answered with success but never reaches the reference host, so the value stays
    // in the live count that countReferenceHost hands to the checker. Only that count gives the
    // fault away.
    if (handle == koNoHandle && code == kofn::valueRelease) return 1;
    return refhost::ko_call(handle, code, parameter);
}

// A wide report taken and dropped.
extern "C" std::int32_t wideReportsLost(std::uintptr_t handle, std::uint32_t code,
                                        void* parameter) {
    // The narrow report and the reading of the error still work. The row sets reportsStand to
    // false, so the error left after the run is not looked at.
    if (handle == koNoHandle && code == kofn::errorReportWide) return 1;
    return refhost::ko_call(handle, code, parameter);
}

// One current error for the whole process: whatever a call leaves as its thread's
// error becomes everyone's.
std::mutex sharedLock;
// Read and written only while sharedLock is held, since the checker calls from more than one
// thread.
refhost::HostError sharedError;

// Works for both widths, as Char follows from the text. The capacity counts characters, the final
// zero included: 10 keeps at most nine.
template <class Char>
void copyShared(const std::basic_string<Char>& text, koErrorText* query) {
    // This must come before the subtraction below, where a capacity of 0 would wrap round to a
    // huge length.
    if (query->buffer == nullptr || query->capacity < 1) return;
    const std::size_t length = std::min(text.size(), static_cast<std::size_t>(query->capacity) - 1);
    auto* buffer = static_cast<Char*>(query->buffer);
    std::copy_n(text.data(), length, buffer);
    buffer[length] = Char{0};
}

// Questions for the error text are answered from sharedError and never reach the reference host.
// Every other call is passed on, and the error it leaves on its thread is then copied to the
// shared one.
extern "C" std::int32_t oneErrorForAllThreads(std::uintptr_t handle, std::uint32_t code,
                                              void* parameter) {
    if (handle == koNoHandle && (code == kofn::errorTextWide || code == kofn::errorTextNarrow)) {
        auto* query = static_cast<koErrorText*>(parameter);
        const std::lock_guard lock(sharedLock);
        query->code = sharedError.code;
        if (code == kofn::errorTextWide) {
            copyShared(sharedError.message, query);
        } else {
            copyShared(sharedError.narrowMessage, query);
        }
        return 1;
    }
    const std::int32_t result = refhost::ko_call(handle, code, parameter);
    // The reference host keeps its error per thread, so it is read on the thread that made the
    // call. Neither the call nor this reading holds the lock.
    const refhost::HostError error = refhost::Host::instance().currentError();
    const std::lock_guard lock(sharedLock);
    // A thread without an error does not wipe out the one another thread has left.
    if (error.code != 0) sharedError = error;
    return result;
}

// A store that keeps the first 255 characters of a text.
extern "C" std::int32_t storeCutsTexts(std::uintptr_t handle, std::uint32_t code, void* parameter) {
    if (handle == koPropertyStore && code == kofn::propertyWrite) {
        const auto* write = static_cast<koPropertyWrite*>(parameter);
        // A text of up to 255 characters passes whole; one of 256 loses its last. The caller's
        // record is not changed: the host gets a second one, whose pointer into cut is good until
        // the call returns.
        const std::wstring cut = std::wstring(write->text).substr(0, 255);
        koPropertyWrite shorter{write->name, cut.c_str()};
        return refhost::ko_call(handle, code, &shorter);
    }
    return refhost::ko_call(handle, code, parameter);
}

// The bracket answered as an unknown code, whose failure then replaces the error.
extern "C" std::int32_t bracketUnknown(std::uintptr_t handle, std::uint32_t code, void* parameter) {
    // Open and close both become a code the host does not know. Each then fails and sets an error
    // of its own, so the report that the bracket should have kept is replaced by 0x1011.
    if (handle == koNoHandle &&
        (code == kofn::errorBracketOpen || code == kofn::errorBracketClose)) {
        return refhost::ko_call(handle, unknownCode, parameter);
    }
    return refhost::ko_call(handle, code, parameter);
}

// No property store at all: not a fault, only requests that the host cannot serve.
extern "C" std::int32_t noPropertyStore(std::uintptr_t handle, std::uint32_t code,
                                        void* parameter) {
    // Only the code is exchanged, and only for the property store's handle, so reads and writes
    // alike are answered as unknown while the other services go on working.
    return refhost::ko_call(handle, handle == koPropertyStore ? unknownCode : code, parameter);
}

// One row of the table: a wrapped host and what the check must say of it. reportsStand is looked
// at only when passes is false.
struct PlantedFault {
    const char* name;
    koCallFunction host;
    bool passes;
    bool reportsStand;               // the result's error reaches the caller's thread
    std::vector<const char*> words;  // each in the report
};

// GoogleTest finds this by its name and the argument's type, and prints a row by its name instead
// of its bytes.
void PrintTo(const PlantedFault& fault, std::ostream* out) { *out << fault.name; }

class PlantedFaultTest : public CheckerTest, public ::testing::WithParamInterface<PlantedFault> {
protected:
    // The reference host's function goes back in while the checker is still loaded, so that the
    // planted one is not left installed after the test.
    void TearDown() override {
        install(refhost::ko_call);
        CheckerTest::TearDown();
    }
};

TEST_P(PlantedFaultTest, IsNamedInTheGuidesWords) {
    const PlantedFault& fault = GetParam();
    install(fault.host);
    // Passing a format of the host's own brings in the case that hostBytesPerPixel answers with 2.
    const CheckOutcome outcome = runCheck(refhost::PF_RGB565);
    EXPECT_EQ(outcome.result, fault.passes ? 1 : 0) << outcome.report;
    // The result and the count must agree: 1 with no deviations, or 0 with at least one.
    EXPECT_EQ(outcome.request.deviations == 0, fault.passes) << outcome.report;
    for (const char* words : fault.words) {
        EXPECT_NE(outcome.report.find(words), std::string::npos) << "missing: " << words << "\n"
                                                                 << outcome.report;
    }
    // A host that loses reports or shares one error cannot be relied on to keep the checker's last
    // report for this thread, so those rows are left out here.
    if (!fault.passes && fault.reportsStand) {
        EXPECT_EQ(outcome.error.code, koerr::invalidArgument);
        // The word is matched without a plural ending, so "1 deviation" and "2 deviations" both
        // fit. The number must be the count in the request.
        EXPECT_NE(outcome.error.narrowMessage.find(std::to_string(outcome.request.deviations) +
                                                   " deviation"),
                  std::string::npos)
            << outcome.error.narrowMessage;
    }
}

// A new fault needs a wrapper above and a row here. The words are matched as parts of the report,
// so a row may stop before a number that varies, as the one for values does. The row's name
// becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Hosts, PlantedFaultTest,
    ::testing::Values(
        PlantedFault{"StrideTooShort",
                     strideTooShort,
                     false,
                     true,
                     {"deviation: Image size: `0x1104000B`: an image sized to 3 x 2 pixels of "
                      "format 7 (BGR24): bytesPerLine is 8, less than width x 3 bytes (9): rows "
                      "would overlap"}},
        PlantedFault{"BufferWithoutPadding",
                     bufferWithoutPadding,
                     false,
                     true,
                     {"deviation: Image size: `0x1104000B`: an image sized to 3 x 2 pixels of "
                      "format 7 (BGR24): bufferSize is 18, less than the 21 bytes the rows take"}},
        PlantedFault{"ReleaseKeepsValues",
                     releaseKeepsValues,
                     false,
                     true,
                     {"deviation: Release value: `0x10040001`: after creating an integer "
                      "(0x10040003) and releasing it once (0x10040001), the host's count of "
                      "values went from"}},
        PlantedFault{"WideReportsLost",
                     wideReportsLost,
                     false,
                     false,
                     {"deviation: Error report: `0x10010002`: a wide report with %i and %ls "
                      "(code 0x1000) did not become the current error"}},
        PlantedFault{"OneErrorForAllThreads",
                     oneErrorForAllThreads,
                     false,
                     false,
                     {"deviation: The current error is per thread: a thread that had reported "
                      "nothing found another thread's report",
                      "deviation: The current error is per thread: another thread's report "
                      "replaced this thread's current error"}},
        PlantedFault{"StoreCutsTexts",
                     storeCutsTexts,
                     false,
                     true,
                     {"deviation: Write property: `0x11000002`: a text of 256 characters stored "
                      "under a name of 24 characters reads back (capacity 257) as 255 "
                      "characters, the text's beginning"}},
        PlantedFault{"BracketUnknown",
                     bracketUnknown,
                     false,
                     true,
                     {"deviation: The error bracket: `0x10010004`: a report followed by the "
                      "bracket's open, the release of a value and the close left code 0x1011"}},
        PlantedFault{"NoPropertyStore",
                     noPropertyStore,
                     true,
                     true,
                     {"not served: Write property (0x11000002): answered 0 with error code 0x1011",
                      "without it, saving a handle's settings (0x1003000C to 0x1003000F) fails",
                      "not served: Read property (0x11000000)",
                      "without it, handles (0x10030000, 0x10030001) keep their default "
                      "settings"}}),
    [](const ::testing::TestParamInfo<PlantedFault>& row) { return row.param.name; });

}  // namespace
}  // namespace hostcheck::test
