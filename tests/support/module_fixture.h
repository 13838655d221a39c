// SPDX-License-Identifier: MIT
// The fixture of tests on the built library: the module loaded as a host loads it, and a
// check at the end that nothing the test made was left alive.
#pragma once

#include <gtest/gtest.h>
#include <memory>
#include <string>

#include <kobmp/refhost.h>

namespace kobmp::test {

class ModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        host().reset();
        host().setLogging(true);  // tests watch the calls
        liveAtStart_ = host().live();
        std::string error;
        module = refhost::LoadedModule::load(refhost::moduleBesideExecutable(), &error);
        ASSERT_TRUE(module) << error;
    }
    void TearDown() override {
        module.reset();
        EXPECT_EQ(host().live(), liveAtStart_);
    }
    static refhost::Host& host() { return refhost::Host::instance(); }
    std::int32_t call(std::uintptr_t handle, std::uint32_t code, void* record) {
        return module->call(handle, code, record);
    }

    std::unique_ptr<refhost::LoadedModule> module;

private:
    refhost::LiveCounts liveAtStart_;
};

}  // namespace kobmp::test
