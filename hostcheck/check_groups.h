// SPDX-License-Identifier: MIT
// The groups of checks, each over one part of the guide, in the order the run makes
// them: the error services first, since the others are judged by what they leave as the
// current error.
#pragma once

namespace hostcheck {

struct Context;

void checkErrorReports(Context& context);        // error_checks.cpp
void checkUnknownCodes(Context& context);        // error_checks.cpp
void checkMemory(Context& context);              // memory_checks.cpp
void checkImages(Context& context);              // image_checks.cpp
void checkConversions(Context& context);         // convert_checks.cpp
void checkValues(Context& context);              // value_checks.cpp
void checkProperties(Context& context);          // property_checks.cpp
void checkErrorsAfterCleanUp(Context& context);  // cleanup_checks.cpp
void checkThreads(Context& context);             // thread_checks.cpp

}  // namespace hostcheck
