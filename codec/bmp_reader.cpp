#include "codec/bmp_reader.h"

#include "host/error_report.h"
#include "host/host_codes.h"

namespace kobmp {

bool readBmp(const std::uint8_t*, std::int32_t, koImage*, std::int32_t) noexcept {
    reportError(koerr::unsupportedFunction, L"[kobmp] (function=%08x?)", kofn::bmpLoad);
    return false;
}

}  // namespace kobmp
