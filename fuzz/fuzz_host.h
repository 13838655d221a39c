// SPDX-License-Identifier: MIT
// What the load and inspect targets share: the reference host installed into the
// module's code once, and the rule every request is held to: a result of 1 with no
// error reported, or 0 with exactly one error standing (a report of the module or a
// host call that failed), and nothing of the host's left alive.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <kobmp/kobmp.hpp>
#include <kobmp/refhost.h>
#include "module/module_entry.h"

namespace fuzzhost {

// As a real host would, refuse images far larger than any input here could fill, so
// that run-length files claiming huge sizes are turned away by the host.
inline constexpr std::int64_t imageByteLimit = std::int64_t{16} << 20;

inline bool installHost() {
    refhost::Host& host = refhost::Host::instance();
    host.setImageByteLimit(imageByteLimit);
    host.setLogging(true);  // each input's calls are checked, then cleared
    koInstallHost install{refhost::ko_call};
    return kobmp::moduleEntry(koNoHandle, kofn::installHost, &install) == 1;
}

inline void require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "fuzz target: %s\n", what);
    std::abort();
}

// Ready for the next request: the host installed, its log and error cleared.
inline refhost::Host& freshHost() {
    static const bool installed = installHost();
    require(installed, "the host could not be installed");
    refhost::Host& host = refhost::Host::instance();
    host.clearLog();
    host.clearError();
    return host;
}

inline void checkOutcome(std::int32_t result) {
    long reports = 0;
    long failedCalls = 0;
    for (const refhost::LoggedCall& call : refhost::Host::instance().log()) {
        if (call.code == kofn::errorReportWide || call.code == kofn::errorReportNarrow) {
            ++reports;
        } else if (call.result == 0) {
            ++failedCalls;
        }
    }
    if (result == 1) {
        require(reports == 0 && failedCalls == 0, "a successful request reported an error");
    } else {
        require(result == 0, "a request returned neither 1 nor 0");
        require(reports + failedCalls == 1, "a failed request left other than one error");
        require(refhost::Host::instance().currentError().code != 0,
                "a failed request left no error standing");
    }
}

// 0 (natural), the codec's formats 1 and 6 to 9, the host's 11 and 12, and codes that
// no one knows.
inline constexpr std::int32_t wantedFormatCount = 16;

// The first byte picks the wanted format, the rest is the file.
inline int fuzzLoad(std::uint32_t code, const std::uint8_t* data, std::size_t size) {
    refhost::Host& host = freshHost();
    if (size < 1) return 0;
    const refhost::LiveCounts before = host.live();
    koImage* image = host.createImage();
    koLoadRequest request{image, data + 1, static_cast<std::int32_t>(size - 1),
                          static_cast<std::int32_t>(data[0] % wantedFormatCount)};
    checkOutcome(kobmp::moduleEntry(koNoHandle, code, &request));
    host.releaseImage(image);
    require(host.live() == before, "a load left host objects alive");
    return 0;
}

}  // namespace fuzzhost
