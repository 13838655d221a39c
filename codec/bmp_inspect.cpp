// SPDX-License-Identifier: MIT
#include "codec/bmp_inspect.h"

#include "codec/checked_math.h"
#include "codec/file_description.h"
#include "host/error_report.h"

namespace kobmp {

bool inspectBmp(const koBmpInspectRequest& request) noexcept {
    // A fileLength of 0 says that data is the whole file, -1 that the file's size is unknown, and
    // a positive one gives the full size, of which data may be just the start.
    const bool whole = request.fileLength == 0;
    if (request.data == nullptr || request.info == nullptr || request.length < 0 ||
        request.fileLength < -1 ||
        (!whole && request.fileLength >= 0 && request.fileLength < request.length)) {
        reportError(koerr::invalidArgument, L"[kobmp]");
        return false;
    }
    const std::int64_t fileLength = whole ? request.length : request.fileLength;
    FileDescription file;
    const Described described = describeFile(request.data, request.length, fileLength, file);
    *request.info = file.info;
    if (described == Described::needMore) {
        // Headers that need 138 bytes can never be complete in a file of 100, so the file is
        // reported as too short; in a file of 5000 with 54 given, the caller is asked for more.
        if (fileLength >= 0 && file.info.headerBytes > fileLength) {
            reportShortHeaders(fileLength, file.info.headerBytes);
        } else {
            reportError(koerr::needMoreData, L"[kobmp] (the headers need %i bytes; %i given)",
                        clampToInt32(file.info.headerBytes), clampToInt32(request.length));
        }
        return false;
    }
    return described == Described::ok;
}

}  // namespace kobmp
