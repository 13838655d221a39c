/* SPDX-License-Identifier: MIT */
/* A save's option list: the three settings as children of a list that lives on the
 * saving thread's stack for the length of the request. The module finds each child by
 * its id, reads it as one 32-bit integer and releases its reference; nothing is
 * allocated, so a release has nothing to give back. */
#include <string.h>

#include "python_host.h"

void makeOptionList(OptionList* options, int force24bpp, int enableRle, int alphaV5) {
    memset(options, 0, sizeof *options);
    options->children[0].id = KO_OPTION_FORCE24BPP;
    options->children[0].value = force24bpp ? 1 : 0;
    options->children[1].id = KO_OPTION_ENABLE_RLE;
    options->children[1].value = enableRle ? 1 : 0;
    options->children[2].id = KO_OPTION_ALPHA_V5;
    options->children[2].value = alphaV5 ? 1 : 0;
    options->list.children = options->children;
    options->list.childCount = 3;
}

/* No child with that id is an answer, not a failure: the error that stands is left. */
int32_t findChild(koChildFind* request) {
    const koVariant* list = request->list;
    int i;
    if (list == NULL) return 0;
    for (i = 0; i < list->childCount; ++i) {
        if (list->children[i].id == request->id) {
            request->child = &list->children[i];
            return 1;
        }
    }
    return 0;
}

int32_t readValue(koValueRead* request) {
    if (request->value == NULL || request->destination == NULL ||
        request->destinationSize < (int32_t)sizeof(int32_t) || request->value->children != NULL) {
        failService(KO_ERR_INVALID_ARGUMENT, L"kobmp (Python host): cannot read that value");
        return 0;
    }
    memcpy(request->destination, &request->value->value, sizeof(int32_t));
    return 1;
}
