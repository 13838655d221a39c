// SPDX-License-Identifier: MIT
// The reference host serves every service as the guide says, so the checker finds
// nothing; and the checker's own roads: the request's buffer and file, describe, and
// the requests it does not serve.
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>

#include <kobmp/kobmp.hpp>
#include <kobmp/refhost.h>
#include "tests/hostcheck/checker_fixture.h"
#include "tests/support/scratch_folder.h"

namespace hostcheck::test {
namespace {

// Runs the checker against the reference host and reads its verdict three ways: the result, the
// counters in the request and the report's text. PassesWhole takes HostFormatCase rows and goes
// through runCheck, while the later tests fill requests themselves and pass them to the checker's
// entry. All of them share the host's state, so an image or list that a test obtains has to be
// released in that test.
struct HostFormatCase {
    const char* name;
    std::int32_t hostFormat;
    bool requestImage;  // the size checks on an image the request hands over
};

// GoogleTest finds this by argument lookup; without it a failing row would be printed as raw
// bytes.
void PrintTo(const HostFormatCase& row, std::ostream* out) { *out << row.name; }

// WithParamInterface adds GetParam to a fixture that already has its own base class.
class ReferenceHostTest : public CheckerTest,
                          public ::testing::WithParamInterface<HostFormatCase> {};

TEST_P(ReferenceHostTest, PassesWhole) {
    koImage* image = GetParam().requestImage ? host().createImage() : nullptr;
    // Taken after the image is made, so the image is part of the count that must be met again
    // below.
    const refhost::LiveCounts before = host().live();
    const CheckOutcome outcome = runCheck(GetParam().hostFormat, image);
    EXPECT_EQ(outcome.result, 1) << outcome.report;
    EXPECT_EQ(outcome.request.deviations, 0);
    EXPECT_EQ(outcome.request.unserved, 0);
    EXPECT_EQ(outcome.report.find("deviation:"), std::string::npos) << outcome.report;
    EXPECT_EQ(outcome.report.find("not checked:"), std::string::npos) << outcome.report;
    EXPECT_NE(outcome.report.find("0 deviations, 0 services not served"), std::string::npos);
    EXPECT_EQ(outcome.request.length, static_cast<std::int32_t>(outcome.report.size()));
    // The checker gives back all it obtained, as the module does.
    EXPECT_EQ(host().live(), before);
    // Released only after the counts are compared; an earlier release would leave the host one
    // image short of before.
    if (image != nullptr) host().releaseImage(image);
}

INSTANTIATE_TEST_SUITE_P(
    HostFormats, ReferenceHostTest,
    ::testing::Values(HostFormatCase{"StandIns", 0, false},
                      HostFormatCase{"Gray16OnTheRequestsImage", refhost::PF_GRAY16, true},
                      HostFormatCase{"Rgb565", refhost::PF_RGB565, false}),
    [](const ::testing::TestParamInfo<HostFormatCase>& row) { return row.param.name; });

using CheckerRoadsTest = CheckerTest;

TEST_F(CheckerRoadsTest, ReportGoesToTheFileAndACutBuffer) {
    const ::test::ScratchFolder folder("kobmp-hostcheck");
    const std::string file = (folder.path() / "report.txt").string();
    // Shorter than the report, so the text is cut to 63 characters and a null while the file gets
    // everything.
    char text[64];
    koHostCheckRequest request{};
    request.reportFile = file.c_str();
    request.text = text;
    request.capacity = sizeof text;
    request.flags = koHostCheckQuiet;
    ASSERT_EQ(checker->call(koNoHandle, kofn::hostCheck, &request), 1);
    std::ifstream in(file);
    const std::string written((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    // length tells the size of the whole report, not of the part that fitted into text.
    EXPECT_EQ(static_cast<std::int32_t>(written.size()), request.length);
    // substr(0, 63) leaves out the place that the terminating null takes in the buffer.
    EXPECT_EQ(written.substr(0, sizeof text - 1), std::string(text));
    // Without countObjects the leaks go unchecked, and the report says so.
    EXPECT_NE(written.find("not checked: whether releases release"), std::string::npos) << written;
}

TEST_F(CheckerRoadsTest, NullRecordRunsTheChecks) {
    EXPECT_EQ(checker->call(koNoHandle, kofn::hostCheck, nullptr), 1);
}

TEST_F(CheckerRoadsTest, DescribeRunsTheChecksAndDescribes) {
    koDescribeRequest request{nullptr};
    ASSERT_EQ(checker->call(koNoHandle, kofn::formatDescribe, &request), 1);
    const refhost::ValueInfo list = host().inspect(request.list);
    // An assertion that stops the test, since the children are indexed below.
    ASSERT_EQ(list.children.size(), 3u);
    // The first child carries its terminating null, four bytes in all; the third is two bare
    // bytes.
    EXPECT_EQ(host().inspect(list.children[0]).data, (std::vector<std::uint8_t>{'b', 'm', 'p', 0}));
    EXPECT_EQ(host().inspect(list.children[2]).data, (std::vector<std::uint8_t>{'B', 'M'}));
    host().releaseValue(request.list);
}

TEST_F(CheckerRoadsTest, OtherRequestsAreRefusedWithTheReason) {
    koImage* image = host().createImage();
    // The bytes after the two given ones are zero.
    const std::uint8_t file[64] = {'B', 'M'};
    koLoadRequest load{image, file, sizeof file, 0};
    EXPECT_EQ(checker->call(koNoHandle, kofn::bmpLoad, &load), 0);
    EXPECT_EQ(host().currentError().code, koerr::unsupportedFunction);
    // The message names the refused function code in hexadecimal.
    EXPECT_NE(host().currentError().narrowMessage.find("(function=1104001d?) the host checker"),
              std::string::npos)
        << host().currentError().narrowMessage;
    host().releaseImage(image);
}

TEST_F(CheckerRoadsTest, RecordIsTheModulesWithItsOwnName) {
    EXPECT_EQ(checker->info().tag, koModuleTag);
    EXPECT_EQ(checker->info().version, 0x07030109u);
    EXPECT_STREQ(checker->info().description, "kobmp-hostcheck");
    koFetchModuleInfo fetch{nullptr};
    ASSERT_EQ(checker->call(koNoHandle, kofn::fetchModuleInfo, &fetch), 1);
    // Compares addresses: the request must hand out the checker's own record, not a copy.
    EXPECT_EQ(fetch.info, &checker->info());
}

}  // namespace
}  // namespace hostcheck::test
