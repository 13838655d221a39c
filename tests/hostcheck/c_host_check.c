/* SPDX-License-Identifier: MIT */
/* The kit's plain C host (examples/c_host/c_host.c) checked by kobmp-hostcheck: its
 * own ko_call, unchanged, handed to the checker. It serves what a load and a save need,
 * so it passes, and the report names the services it lacks.
 *   c_host_check CHECKER    exits 0 when the host passes as expected */
#define main c_host_main
#include "c_host.c"
#undef main

static int32_t countBlocks(koHostObjectCounts* counts) {
    counts->blocks = liveBlocks;
    counts->values = -1;
    counts->images = -1;
    return 1;
}

int main(int argc, char** argv) {
    static const char* const unserved[] = {
        "not served: Create value (0x10040003)", "not served: Write property (0x11000002)",
        "not served: Image create (0x11040007)", "not served: Image convert (0x1104000C)"};
    static char text[1 << 16];
    koInstallHost install;
    koImage image;
    koHostCheckRequest request;
    size_t i;
    int32_t result;
    const koModuleInfo* info = argc == 2 ? openModule(argv[1]) : NULL;
    if (info == NULL || info->tag != KO_MODULE_TAG) {
        fprintf(stderr, "usage: c_host_check CHECKER (kobmp-hostcheck must load)\n");
        return 2;
    }
    install.hostFunction = ko_call;
    check(info->entry(KO_NO_HANDLE, KO_FN_INSTALL_HOST, &install) == 1, "installing ko_call");

    memset(&image, 0, sizeof image);
    memset(&request, 0, sizeof request);
    request.text = text;
    request.capacity = (int32_t)sizeof text;
    request.image = &image; /* c_host makes no images: a load hands its own over */
    request.countObjects = countBlocks;
    /* One thread: c_host keeps its error and its block count in plain globals. */
    request.flags = KO_HOST_CHECK_QUIET | KO_HOST_CHECK_ONE_THREAD;
    result = info->entry(KO_NO_HANDLE, KO_FN_HOST_CHECK, &request);
    printf("%s", text);
    check(result == 1 && request.deviations == 0, "the C host passes");
    for (i = 0; i < sizeof unserved / sizeof unserved[0]; ++i) {
        check(strstr(text, unserved[i]) != NULL, unserved[i]);
    }
    check(liveBlocks == 0, "the checker gave back every block");
    free(image.pixels);
    return failures == 0 ? 0 : 1;
}
