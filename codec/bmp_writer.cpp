#include "codec/bmp_writer.h"

#include "host/error_report.h"
#include "host/host_codes.h"

namespace kobmp {

bool writeBmp(void**, std::int32_t*, koImage*, std::int32_t, koVariant*) noexcept {
    reportError(koerr::unsupportedFunction, L"[kobmp] (function=%08x?)", kofn::bmpSave);
    return false;
}

}  // namespace kobmp
