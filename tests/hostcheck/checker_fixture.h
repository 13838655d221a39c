// SPDX-License-Identifier: MIT
// The fixture of the checker's tests: kobmp-hostcheck loaded as a host loads a module,
// with the reference host's ko_call or one of the test's own, and a run of the check
// request that keeps the report, the result and the error left standing.
#pragma once

#include <gtest/gtest.h>
#include <memory>
#include <string>

#include <kobmp/refhost.h>

namespace hostcheck::test {

// The reference host's live objects, as the request's countObjects.
extern "C" inline std::int32_t countReferenceHost(koHostObjectCounts* counts) {
    const refhost::LiveCounts live = refhost::Host::instance().live();
    counts->blocks = live.blocks;
    counts->values = live.values;
    counts->images = live.images;
    return 1;
}

struct CheckOutcome {
    std::int32_t result = 0;
    koHostCheckRequest request{};
    std::string report;
    refhost::HostError error;
};

class CheckerTest : public ::testing::Test {
protected:
    void SetUp() override {
        host().reset();
        const std::filesystem::path module = refhost::moduleBesideExecutable();
        std::string error;
        checker = refhost::LoadedModule::load(
            module.parent_path() / ("kobmp-hostcheck" + module.extension().string()), &error);
        ASSERT_TRUE(checker) << error;
    }
    void TearDown() override { host().clearFaults(); }

    static refhost::Host& host() { return refhost::Host::instance(); }

    // Hands the checker another host function, as a second 0x1003FFFF does.
    void install(koCallFunction function) {
        koInstallHost record{function};
        ASSERT_EQ(checker->call(koNoHandle, kofn::installHost, &record), 1);
    }

    // The check request with the reference host's counts and a buffer for the report.
    CheckOutcome runCheck(std::int32_t hostFormat = 0, koImage* image = nullptr) {
        CheckOutcome outcome;
        std::string text(1 << 16, '\0');
        outcome.request.text = text.data();
        outcome.request.capacity = static_cast<std::int32_t>(text.size());
        outcome.request.image = image;
        outcome.request.countObjects = countReferenceHost;
        outcome.request.hostFormat = hostFormat;
        outcome.request.flags = koHostCheckQuiet;
        host().clearError();
        outcome.result = checker->call(koNoHandle, kofn::hostCheck, &outcome.request);
        outcome.report = text.c_str();
        outcome.error = host().currentError();
        return outcome;
    }

    std::unique_ptr<refhost::LoadedModule> checker;
};

}  // namespace hostcheck::test
