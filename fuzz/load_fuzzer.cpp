// Arbitrary bytes as a load request through the reference host. The first byte picks
// the wanted format, the rest is the file. Whatever the bytes, the load must return 1
// with no error reported, or 0 with exactly one error standing (a report of the module
// or a host call that failed), and leave nothing of the host's alive once the image is
// released. The sanitizers catch any read outside the input or write outside the image.
#include <cstdio>
#include <cstdlib>

#include <kobmp/kobmp.hpp>
#include <kobmp/refhost.h>
#include "module/module_entry.h"

namespace {

// As a real host would, refuse images far larger than any input here could fill, so
// that run-length files claiming huge sizes are turned away by the host.
constexpr std::int64_t imageByteLimit = std::int64_t{16} << 20;

// 0 (natural), the codec's formats 1 and 6 to 9, the host's 11 and 12, and codes that
// no one knows.
constexpr std::int32_t wantedFormatCount = 16;

bool installHost() {
    refhost::Host& host = refhost::Host::instance();
    host.setImageByteLimit(imageByteLimit);
    host.setLogging(true);  // each input's calls are checked, then cleared
    koInstallHost install{refhost::ko_call};
    return kobmp::moduleEntry(koNoHandle, kofn::installHost, &install) == 1;
}

void require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "load_fuzzer: %s\n", what);
    std::abort();
}

struct Outcome {
    long reports = 0;
    long failedCalls = 0;
};

Outcome outcomeOf(const std::vector<refhost::LoggedCall>& log) {
    Outcome outcome;
    for (const refhost::LoggedCall& call : log) {
        if (call.code == kofn::errorReportWide || call.code == kofn::errorReportNarrow) {
            ++outcome.reports;
        } else if (call.result == 0) {
            ++outcome.failedCalls;
        }
    }
    return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool installed = installHost();
    require(installed, "the host could not be installed");
    if (size < 1) return 0;

    refhost::Host& host = refhost::Host::instance();
    host.clearLog();
    host.clearError();
    const refhost::LiveCounts before = host.live();
    koImage* image = host.createImage();
    koLoadRequest request{image, data + 1, static_cast<std::int32_t>(size - 1),
                          static_cast<std::int32_t>(data[0] % wantedFormatCount)};
    const std::int32_t result = kobmp::moduleEntry(koNoHandle, kofn::bmpLoad, &request);

    const Outcome outcome = outcomeOf(host.log());
    if (result == 1) {
        require(outcome.reports == 0 && outcome.failedCalls == 0,
                "a successful load reported an error");
    } else {
        require(result == 0, "a load returned neither 1 nor 0");
        require(outcome.reports + outcome.failedCalls == 1,
                "a failed load left other than one error");
        require(host.currentError().code != 0, "a failed load left no error standing");
    }
    host.releaseImage(image);
    require(host.live() == before, "a load left host objects alive");
    return 0;
}
