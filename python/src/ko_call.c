/* SPDX-License-Identifier: MIT */
/* The host function the module calls for every service. */
#include <stdio.h>

#include "python_host.h"

/* Ends a request that hostCall does not serve: the code and handle go into the current error
   through failService, and the 0 is passed on as hostCall's own result. */
static int32_t unsupported(uintptr_t handle, uint32_t code) {
    /* The longest text fits: 55 fixed characters, 8 hex digits of code and up to 16 of handle,
       with the terminator, make 80 of the 96. */
    wchar_t text[96];
    swprintf(text, sizeof text / sizeof text[0],
             L"kobmp (Python host): no service 0x%08lX on handle 0x%llX", (unsigned long)code,
             (unsigned long long)handle);
    failService(KO_ERR_UNSUPPORTED_FUNCTION, text);
    return 0;
}

int32_t hostCall(uintptr_t handle, uint32_t code, void* parameter) {
    if (handle == KO_NO_HANDLE) {
        switch (code) {
            case KO_FN_ERROR_REPORT_WIDE:
            case KO_FN_ERROR_REPORT_NARROW:
                /* A report without its record returns 0 and leaves the current error as it stands,
                   unlike the null checks below, which break out to unsupported. */
                if (parameter == NULL) return 0;
                return reportError((const koErrorReport*)parameter,
                                   code == KO_FN_ERROR_REPORT_WIDE);
            case KO_FN_ERROR_BRACKET_OPEN: openErrorBracket(); return 1;
            case KO_FN_ERROR_BRACKET_CLOSE: closeErrorBracket(); return 1;
            case KO_FN_DETACH_NOTICE: return 1;
            case KO_FN_MEMORY:
                if (parameter == NULL) break;
                return serveMemory((koMemoryRequest*)parameter);
            case KO_FN_CHILD_FIND:
                if (parameter == NULL) break;
                return findChild((koChildFind*)parameter);
            case KO_FN_VALUE_READ:
                if (parameter == NULL) break;
                return readValue((koValueRead*)parameter);
            /* The option list's children are the list's own, and live on. */
            case KO_FN_VALUE_RELEASE: return 1;
            default: break;
        }
    } else if (handle == KO_IMAGE_SERVICE && code == KO_FN_IMAGE_SIZE && parameter != NULL) {
        /* A 0 from here need not mean an error: a probe's sizeImage notes the format and size,
           then returns 0 to end the load. */
        return sizeImage((const koImageSize*)parameter);
    }
    return unsupported(handle, code);
}
