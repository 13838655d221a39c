// SPDX-License-Identifier: MIT
#include <atomic>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

#include <kobmp/kobmp.hpp>
#include "host/error_report.h"
#include "tests/support/host_fixture.h"

namespace kobmp {
namespace {

using refhost::ko_call;

class HostErrorsTest : public test::HostTest {
protected:
    // Sends a report record directly, which lets a test choose the wide or narrow function by its
    // code. The record carries no arguments, so a format passed here must not ask for one.
    std::int32_t report(std::uint32_t function, std::int32_t code, const void* format) {
        koErrorReport record{0, code, format, nullptr};
        return ko_call(koNoHandle, function, &record);
    }
};

// A wide report fills the narrow message as well, and the next test shows the reverse. The width
// in %08x pads 0x1104 to 00001104.
TEST_F(HostErrorsTest, WideReportIsFormattedWithItsArguments) {
    EXPECT_NE(reportError(koerr::invalidArgument, L"[kobmp] (name='%ls'?) %i %08x", L"bmp/x", -5,
                          0x1104u),
              0);
    const refhost::HostError error = host().currentError();
    EXPECT_EQ(error.code, koerr::invalidArgument);
    EXPECT_EQ(error.message, L"[kobmp] (name='bmp/x'?) -5 00001104");
    EXPECT_EQ(error.narrowMessage, "[kobmp] (name='bmp/x'?) -5 00001104");
}

TEST_F(HostErrorsTest, NarrowReportIsFormattedWithItsArguments) {
    EXPECT_NE(reportErrorNarrow(koerr::noMemory, "[kobmp] (buffer=%i < %i) %s", 61, 62, "out"), 0);
    const refhost::HostError error = host().currentError();
    EXPECT_EQ(error.code, koerr::noMemory);
    EXPECT_EQ(error.narrowMessage, "[kobmp] (buffer=61 < 62) out");
    EXPECT_EQ(error.message, L"[kobmp] (buffer=61 < 62) out");
}

// The finished text has 1018 characters: 15 before the name, 1000 of the name and 3 after it. It
// must arrive uncut, so a fixed buffer shorter than that would fail here.
TEST_F(HostErrorsTest, LongReportIsFormattedWhole) {
    const std::wstring name(1000, L'n');
    reportError(koerr::invalidArgument, L"[kobmp] (name='%ls'?)", name.c_str());
    EXPECT_EQ(errorMessage(), L"[kobmp] (name='" + name + L"'?)");
}

// The narrow form is UTF-8: U+00FC becomes the two bytes C3 BC, and a narrow report with those
// bytes turns back into the one wide character.
TEST_F(HostErrorsTest, NonAsciiTextKeepsBothForms) {
    reportError(koerr::invalidArgument, L"[kobmp] %ls", L"gr\u00FCn");
    EXPECT_EQ(host().currentError().narrowMessage, "[kobmp] gr\xC3\xBCn");
    reportErrorNarrow(koerr::invalidArgument, "%s", "gr\xC3\xBCn");
    EXPECT_EQ(errorMessage(), L"gr\u00FCn");
}

TEST_F(HostErrorsTest, NullFormatGivesAnEmptyMessage) {
    // The error set here has a text, so an empty message afterwards proves that the report
    // replaced it.
    reportError(koerr::invalidData, L"[kobmp] standing");
    for (const std::uint32_t function : {kofn::errorReportWide, kofn::errorReportNarrow}) {
        // A missing format is accepted, with result 1, and its code still counts. Only a missing
        // record makes the report fail.
        EXPECT_EQ(report(function, koerr::noMemory, nullptr), 1);
        EXPECT_EQ(errorCode(), koerr::noMemory);
        EXPECT_EQ(errorMessage(), L"");
        EXPECT_EQ(host().currentError().narrowMessage, "");
    }
}

TEST_F(HostErrorsTest, NullReportRecordFails) {
    EXPECT_EQ(ko_call(koNoHandle, kofn::errorReportWide, nullptr), 0);
    EXPECT_EQ(errorCode(), koerr::invalidArgument);
    // Failures of the host itself start with "refhost:", which tells them apart from the module's
    // own "[kobmp]" messages.
    EXPECT_EQ(errorMessage(), L"refhost: error report: null record");
}

// While a bracket is open, reports are logged but do not replace the error that stood before it.
// Brackets nest, and the outer one still holds reports back after the inner one has closed.
TEST_F(HostErrorsTest, BracketKeepsTheStandingErrorAndLogsWhatCameInside) {
    reportError(koerr::invalidData, L"[kobmp] first");
    {
        ErrorBracket outer;
        {
            ErrorBracket inner;
            reportError(koerr::noMemory, L"[kobmp] inner");
        }
        reportError(koerr::invalidArgument, L"[kobmp] outer");
        // A request with a block and size 0 asks to free that block. The address of the record
        // itself is none that the host handed out, so the call fails, and the error of that
        // failure must be held back too.
        koMemoryRequest unknown{&unknown, 0};
        EXPECT_EQ(ko_call(koNoHandle, kofn::memory, &unknown), 0) << "a host failure inside";
    }
    EXPECT_EQ(errorCode(), koerr::invalidData);
    EXPECT_EQ(errorMessage(), L"[kobmp] first");
    const auto log = host().log();
    // The eight entries are the first report, two bracket opens, the inner report at index 3, the
    // inner close, the outer report at index 5, the failed free and the outer close.
    ASSERT_EQ(log.size(), 8u);
    EXPECT_EQ(log[3].decoded, "error report wide code=12 '[kobmp] inner' in bracket");
    EXPECT_EQ(log[5].decoded, "error report wide code=22 '[kobmp] outer' in bracket");

    reportError(koerr::noMemory, L"[kobmp] after");
    EXPECT_EQ(errorCode(), koerr::noMemory) << "a closed bracket keeps nothing back";
}

// A close needs an open before it; a surplus one is an error in its own right and leaves a
// message.
TEST_F(HostErrorsTest, ClosingABracketThatIsNotOpenFails) {
    EXPECT_EQ(ko_call(koNoHandle, kofn::errorBracketClose, nullptr), 0);
    EXPECT_EQ(errorCode(), koerr::invalidArgument);
    EXPECT_EQ(errorMessage(), L"refhost: error bracket: close without open");
}

// One buffer size for the error text query. The capacity counts characters of the buffer's own
// type, including the terminator, and the same row is used for the wide and the narrow query.
struct TextQueryCase {
    const char* name;
    std::int32_t capacity;
    bool withBuffer;
    const char* expected;  // the buffer afterwards; "~" where it is left alone
};

void PrintTo(const TextQueryCase& c, std::ostream* out) { *out << c.name; }

class ErrorTextQueryTest : public HostErrorsTest,
                           public ::testing::WithParamInterface<TextQueryCase> {};

TEST_P(ErrorTextQueryTest, StoresTheCodeAndATruncatedTerminatedCopy) {
    const TextQueryCase& c = GetParam();
    reportError(koerr::invalidData, L"[kobmp] (height=%i)", 0);  // 19 characters
    const std::string expected = c.expected;

    // The buffer is filled with 32 tildes, so text the query did not write stays visible. If
    // nothing is stored, c_str() runs on to the string's own terminator and yields all 32.
    std::wstring wide(32, L'~');
    koErrorText wideQuery{0, c.withBuffer ? wide.data() : nullptr, c.capacity};
    EXPECT_EQ(ko_call(koNoHandle, kofn::errorTextWide, &wideQuery), 1);
    // The code is stored in each case, even when the capacity or a null buffer leaves no room for
    // text.
    EXPECT_EQ(wideQuery.code, koerr::invalidData);
    // The expected text is plain ASCII, so widening it character by character gives the right wide
    // string.
    EXPECT_EQ(std::wstring(wide.c_str()), std::wstring(expected.begin(), expected.end()));

    std::string narrow(32, '~');
    koErrorText narrowQuery{0, c.withBuffer ? narrow.data() : nullptr, c.capacity};
    EXPECT_EQ(ko_call(koNoHandle, kofn::errorTextNarrow, &narrowQuery), 1);
    EXPECT_EQ(narrowQuery.code, koerr::invalidData);
    EXPECT_EQ(std::string(narrow.c_str()), expected);
}

// The message and its terminator take 19 places, so 20 and 32 hold it whole. A capacity of 10
// leaves room for nine characters, "[kobmp] (", and a capacity of 1 for the terminator alone. Zero
// and negative capacities must not write even that.
INSTANTIATE_TEST_SUITE_P(
    Capacities, ErrorTextQueryTest,
    ::testing::Values(TextQueryCase{"Zero", 0, true, "~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~"},
                      TextQueryCase{"Negative", -3, true, "~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~"},
                      TextQueryCase{"NullBuffer", 10, false, "~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~"},
                      TextQueryCase{"One", 1, true, ""},
                      TextQueryCase{"Ten", 10, true, "[kobmp] ("},
                      TextQueryCase{"Exact", 20, true, "[kobmp] (height=0)"},
                      TextQueryCase{"Roomy", 32, true, "[kobmp] (height=0)"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// The whole text needs five bytes: a, b, C3, BC and the terminator. With room for four, a plain
// cut would keep the C3 without its BC, so the copy has to stop after "ab".
TEST_F(HostErrorsTest, NarrowTextQueryNeverCutsACharacterInHalf) {
    reportError(koerr::invalidArgument, L"ab\u00FC");  // "ab" then two bytes
    char buffer[4] = {'~', '~', '~', '~'};
    koErrorText query{0, buffer, 4};
    EXPECT_EQ(ko_call(koNoHandle, kofn::errorTextNarrow, &query), 1);
    EXPECT_STREQ(buffer, "ab");
}

TEST_F(HostErrorsTest, TextQueryWithoutRecordFails) {
    EXPECT_EQ(ko_call(koNoHandle, kofn::errorTextWide, nullptr), 0);
    EXPECT_EQ(errorCode(), koerr::invalidArgument);
}

struct UnknownCallCase {
    const char* name;
    std::uintptr_t handle;
    std::uint32_t code;
    const wchar_t* message;
};

void PrintTo(const UnknownCallCase& c, std::ostream* out) { *out << c.name; }

class UnknownCallTest : public HostErrorsTest,
                        public ::testing::WithParamInterface<UnknownCallCase> {};

TEST_P(UnknownCallTest, FailsWithUnsupportedFunction) {
    // This is a valid request for 4 bytes, so if one of the calls were wrongly served as a memory
    // request, block would no longer be null.
    koMemoryRequest record{nullptr, 4};
    EXPECT_EQ(ko_call(GetParam().handle, GetParam().code, &record), 0);
    EXPECT_EQ(record.block, nullptr) << "nothing was served";
    EXPECT_EQ(errorCode(), koerr::unsupportedFunction);
    EXPECT_EQ(errorMessage(), GetParam().message);
}

// The host chooses by handle and code together: the memory code works on handle 0 but is unknown
// on the image service. The module's own codes, such as bmpLoad, are not served by the host at
// all.
INSTANTIATE_TEST_SUITE_P(
    Calls, UnknownCallTest,
    ::testing::Values(UnknownCallCase{"UnknownCode", koNoHandle, 0x10019999,
                                      L"refhost: unknown function 0x10019999 on handle 0x0"},
                      UnknownCallCase{"KnownCodeOnAnotherHandle", koImageService, kofn::memory,
                                      L"refhost: unknown function 0x10020000 on handle 0xFFFF1104"},
                      UnknownCallCase{"ModuleCode", koNoHandle, kofn::bmpLoad,
                                      L"refhost: unknown function 0x1104001D on handle 0x0"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(HostErrorsTest, EachThreadHasItsOwnError) {
    reportError(koerr::invalidData, L"[kobmp] main");
    std::vector<std::thread> threads;
    // The vector gets its full size before the threads start, and each thread writes only its own
    // element. No lock is needed, and the main thread reads the results after the joins.
    std::vector<refhost::HostError> seen(4);
    for (int i = 0; i < 4; ++i) {
        // The index is captured by value because the loop changes i while the threads run; a
        // reference could give several threads the same slot.
        threads.emplace_back([&seen, i] {
            seen[i] = refhost::Host::instance().currentError();
            {
                ErrorBracket bracket;  // per thread too: it holds nothing back elsewhere
            }
            reportError(koerr::noMemory, L"[kobmp] thread %i", i);
            seen[i] = refhost::Host::instance().currentError();
        });
    }
    for (auto& thread : threads) thread.join();
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(seen[i].code, koerr::noMemory);
        EXPECT_EQ(seen[i].message, L"[kobmp] thread " + std::to_wstring(i));
    }
    // Four reports on other threads have left the error of the main thread as it was.
    EXPECT_EQ(errorCode(), koerr::invalidData);
    EXPECT_EQ(errorMessage(), L"[kobmp] main");
}

TEST_F(HostErrorsTest, ClearErrorAndResetDropTheError) {
    reportError(koerr::invalidData, L"[kobmp] x");
    host().clearError();
    EXPECT_EQ(errorCode(), 0);
    reportError(koerr::invalidData, L"[kobmp] x");
    // The bracket is opened by a direct call and not by an ErrorBracket, whose destructor would
    // try to close it again after the reset had already done so.
    ASSERT_EQ(ko_call(koNoHandle, kofn::errorBracketOpen, nullptr), 1);
    host().reset();
    EXPECT_EQ(errorCode(), 0);
    EXPECT_EQ(errorMessage(), L"");
    // If the bracket were still open, this report would be held back and the code would stay 0.
    reportError(koerr::noMemory, L"[kobmp] y");
    EXPECT_EQ(errorCode(), koerr::noMemory) << "reset closed the bracket";
}

// A thread that ends with an error in its record frees that record once, whole. Under
// mingw-w64 a thread_local record was destroyed after the thread's storage had been
// freed, and so freed its message from memory that other threads were being given: seen
// as kohost.exe batches that crashed as their threads ended.
TEST_F(HostErrorsTest, ThreadsThatEndWithAnErrorFreeItOnce) {
    // Other threads take freed blocks of every small size at once and fill them.
    std::atomic<bool> done{false};
    // Each pass builds 20 strings of 40, 48 and so on up to 192 characters and frees them again. A
    // block freed too early by an ending thread is thus soon reused and overwritten.
    auto churn = [&done] {
        while (!done) {
            std::vector<std::string> blocks;
            for (std::size_t size = 40; size < 200; size += 8) blocks.emplace_back(size, 'x');
        }
    };
    std::thread churners[] = {std::thread(churn), std::thread(churn)};
    // 200 rounds of four threads make 800 thread ends, each with an error still in its record,
    // while the two churning threads keep allocating.
    for (int round = 0; round < 200; ++round) {
        std::vector<std::thread> threads;
        for (int i = 0; i < 4; ++i) {
            threads.emplace_back([i] {
                reportError(koerr::invalidData,
                            L"[kobmp] a message longer than a string holds without the heap %i", i);
            });
        }
        // Joining in every round makes these threads end while the churners are still running,
        // which is the overlap the test needs.
        for (auto& thread : threads) thread.join();
    }
    // The flag has to be set before the joins, since the churners loop until they see it. They
    // hold it by reference, so they must also be joined before it goes out of scope.
    done = true;
    for (auto& thread : churners) thread.join();
    EXPECT_EQ(errorCode(), 0);  // the main thread's record was never touched
}

}  // namespace
}  // namespace kobmp
