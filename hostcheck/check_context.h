// SPDX-License-Identifier: MIT
// What every group of checks shares: the request, the findings, the means to see the
// current error and the host's object counts, and what the host turned out to serve.
#pragma once

#include <cstdint>
#include <string>

#include <kobmp/kobmp.hpp>
#include "hostcheck/current_error.h"
#include "hostcheck/object_counts.h"
#include "hostcheck/report.h"

namespace hostcheck {

struct Context {
    Context(const koHostCheckRequest& checkRequest, Report& findings)
        : request(checkRequest), report(findings), counts(checkRequest.countObjects) {}

    const koHostCheckRequest& request;
    Report& report;
    ErrorReader errors;
    ObjectCounts counts;
    // The error code the host gives a code it does not serve, once an unknown code
    // has shown it.
    std::int32_t unservedCode = koerr::unsupportedFunction;

    // Whether the checker sees its own reports become the current error, which the
    // checks of what later calls leave behind build on.
    bool errorsVisible() const { return errors.available() && reportsLand; }
    bool reportsLand = false;
    // Whether every image size answer held: the thread checks build on it.
    bool imagesSound = false;
    // The kinds of object already found left held or freed early, told once.
    bool miscounted[3] = {false, false, false};

    bool serves(const Service& service) const { return !report.isUnserved(service); }
    // A fresh mark for plantError.
    int mark() { return nextMark_++; }
    // A good request, told by `request`, was answered 0: the host lacks the service (it
    // answered as to an unknown code), or it refused what it must do.
    void refusedGoodRequest(const Service& service, const std::string& request);
    // After a call answered 0: when the host's error is the one it gives unknown codes,
    // records the service as not served.
    bool unservedIfUnknown(const Service& service);

private:
    int nextMark_ = 1;
};

}  // namespace hostcheck
