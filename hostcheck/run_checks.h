// SPDX-License-Identifier: MIT
// One run of every check: the report made and delivered (standard error, the request's
// file and buffer), and the request's result.
#pragma once

#include <cstdint>

#include <kobmp/kobmp.h>

namespace hostcheck {

// 1 when the host passes, else 0 after one error report that gives the number of
// deviations. A describe request (`describe` set, `request` null) is answered with the
// module's description list as well.
std::int32_t runHostCheck(koHostCheckRequest* request, koDescribeRequest* describe) noexcept;

}  // namespace hostcheck
