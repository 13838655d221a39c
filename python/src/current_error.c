/* SPDX-License-Identifier: MIT */
/* The current error: the module reports an error and returns 0 on the same thread, and
 * the package reads it there after the request, so each thread keeps its own. */
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "python_host.h"

static KO_THREAD_LOCAL HostError current;
/* Open error brackets on this thread; they nest. */
static KO_THREAD_LOCAL int bracketDepth;

const HostError* currentError(void) { return &current; }

void clearCurrentError(void) {
    current.code = 0;
    current.reported = 0;
    current.text[0] = 0;
}

void failService(int32_t code, const wchar_t* text) {
    if (bracketDepth > 0) return;
    current.code = code;
    current.reported = 1;
    wcsncpy(current.text, text, HOST_ERROR_CAPACITY - 1);
    current.text[HOST_ERROR_CAPACITY - 1] = 0;
}

/* The narrow formats are the writers' messages, in ASCII: each byte is one character. */
static void widen(const char* narrow, wchar_t* wide, size_t capacity) {
    size_t i = 0;
    for (; narrow[i] != 0 && i + 1 < capacity; ++i) wide[i] = (wchar_t)(unsigned char)narrow[i];
    wide[i] = 0;
}

/* The arguments of a report: on Windows the va_list itself, elsewhere its address. They
 * live only during the call, so the text is made here. A report replaces the error that
 * stood, also inside a bracket: only the host's own failures stay out of it there. */
int32_t reportError(const koErrorReport* report, int wide) {
    va_list arguments;
    int written = 0;
    current.code = report->code;
    current.reported = 1;
    current.text[0] = 0;
    if (report->format == NULL) return 1;
#ifdef _WIN32
    arguments = (va_list)report->arguments;
#else
    va_copy(arguments, *(va_list*)report->arguments);
#endif
    if (wide) {
        written =
            vswprintf(current.text, HOST_ERROR_CAPACITY, (const wchar_t*)report->format, arguments);
    } else {
        char narrow[HOST_ERROR_CAPACITY];
        written = vsnprintf(narrow, sizeof narrow, (const char*)report->format, arguments);
        widen(narrow, current.text, HOST_ERROR_CAPACITY);
    }
#ifndef _WIN32
    va_end(arguments);
#endif
    current.text[HOST_ERROR_CAPACITY - 1] = 0;
    /* A message that cannot be formatted still says what the module meant. */
    if (written < 0 && current.text[0] == 0) {
        if (wide) {
            wcsncpy(current.text, (const wchar_t*)report->format, HOST_ERROR_CAPACITY - 1);
        } else {
            widen((const char*)report->format, current.text, HOST_ERROR_CAPACITY);
        }
    }
    return 1;
}

void openErrorBracket(void) { ++bracketDepth; }

void closeErrorBracket(void) {
    if (bracketDepth > 0) --bracketDepth;
}
