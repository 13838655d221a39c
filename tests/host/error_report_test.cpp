// SPDX-License-Identifier: MIT
#include "host/error_report.h"

#include <gtest/gtest.h>

#include <kobmp/kobmp.hpp>
#include "platform/heap.h"
#include "tests/support/host_fixture.h"

namespace kobmp {
namespace {

using ErrorReportTest = test::HostTest;

// The format and its arguments go to the host, which puts 2 and the list in place of %i and %ls.
// The log holds one entry although the code and the message were read before it, so those reads
// leave no trace in it.
TEST_F(ErrorReportTest, ReportErrorFormatsItsArgumentsInTheHost) {
    EXPECT_NE(reportError(koerr::invalidData, L"[kobmp] (biBitCount=%i; supported: %ls)", 2,
                          L"1,4,8,24,32"),
              0);
    EXPECT_EQ(errorCode(), koerr::invalidData);
    EXPECT_EQ(errorMessage(), L"[kobmp] (biBitCount=2; supported: 1,4,8,24,32)");
    ASSERT_EQ(host().log().size(), 1u);
    EXPECT_EQ(host().log()[0].code, kofn::errorReportWide);
}

// The narrow text goes out under its own code and is read back from narrowMessage, with 61 and 62
// filled in.
TEST_F(ErrorReportTest, ReportErrorNarrowUsesTheNarrowReport) {
    reportErrorNarrow(koerr::noMemory, "[kobmp] (buffer=%i < %i)", 61, 62);
    EXPECT_EQ(errorCode(), koerr::noMemory);
    EXPECT_EQ(host().currentError().narrowMessage, "[kobmp] (buffer=61 < 62)");
    ASSERT_EQ(host().log().size(), 1u);
    EXPECT_EQ(host().log()[0].code, kofn::errorReportNarrow);
}

// A null format is allowed: the tag then goes out with no blank behind it, and the answer is the
// code itself.
TEST_F(ErrorReportTest, ReportTaggedWithoutFormatSendsTheBareTag) {
    EXPECT_EQ(reportTagged(koerr::invalidArgument, nullptr), koerr::invalidArgument);
    EXPECT_EQ(errorCode(), koerr::invalidArgument);
    EXPECT_EQ(errorMessage(), L"[kobmp]");
}

// The second report replaces the first, so the message is never a mixture of both. %08x writes
// 0x11040029 as 11040029.
TEST_F(ErrorReportTest, ReportTaggedPutsTheTagAndOneBlankInFront) {
    reportTagged(koerr::invalidArgument, L"Empty subpath!");
    EXPECT_EQ(errorMessage(), L"[kobmp] Empty subpath!");
    reportTagged(koerr::unsupportedFunction, L"(%08x)", 0x11040029u);
    EXPECT_EQ(errorCode(), koerr::unsupportedFunction);
    EXPECT_EQ(errorMessage(), L"[kobmp] (11040029)");
}

// The next allocation fails, so the tag cannot be joined to the format. The report still goes out,
// its argument filled in, rather than being lost for want of memory.
TEST_F(ErrorReportTest, ReportTaggedWithoutMemoryForTheTagSendsTheFormatAlone) {
    platform::heapFailAllocation(1);
    reportTagged(koerr::noMemory, L"(%i bytes)", 66);
    EXPECT_EQ(errorMessage(), L"(66 bytes)");
}

// A caller can tell a refused report by the sign: the code when the host took it, minus the code
// when it did not, with or without a format.
TEST_F(ErrorReportTest, ReportTaggedAnswersWithTheNegatedCodeWhenTheHostRefuses) {
    host().failCode(kofn::errorReportWide);
    EXPECT_EQ(reportTagged(koerr::invalidArgument, nullptr), -koerr::invalidArgument);
    EXPECT_EQ(reportTagged(koerr::invalidArgument, L"x"), -koerr::invalidArgument);
}

TEST_F(ErrorReportTest, BracketKeepsTheStandingError) {
    reportError(koerr::invalidData, L"[kobmp] (header.bfType != 0x4D42)");
    {
        // The inner scope matters: the bracket closes when it is destroyed, and the standing error
        // is back only then. The log shows the order: first report, open, the report inside,
        // close.
        ErrorBracket bracket;
        reportError(koerr::invalidArgument, L"[kobmp] during clean-up");
    }
    EXPECT_EQ(errorCode(), koerr::invalidData);
    const auto log = host().log();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[1].code, kofn::errorBracketOpen);
    EXPECT_EQ(log[3].code, kofn::errorBracketClose);
}

}  // namespace
}  // namespace kobmp
