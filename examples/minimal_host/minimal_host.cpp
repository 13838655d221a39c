// SPDX-License-Identifier: MIT
#include <cstdio>
#include <cstring>
#include <string>

#include <kobmp/refhost.h>

// Round-trips a tiny picture through a loaded module: a 2 x 2 image is saved to a memory block,
// and that block is loaded into a second image. The exit code is 0 only if the load call returns
// nonzero.
int main() {
    std::string error;
    auto module = refhost::LoadedModule::load(KOBMP_MODULE_PATH, &error);  // steps 1 to 3
    if (!module) return std::fprintf(stderr, "cannot load the module: %s\n", error.c_str()), 1;
    std::printf("loaded %s, version %08x\n", module->info().description, module->info().version);

    refhost::Host& host = refhost::Host::instance();
    koImage* picture = host.createImage();
    host.sizeImage(picture, PF_BGR24, 2, 2);
    // Each row gets 2 pixels x 3 bytes = 6 bytes, all 0 for y = 0 and all 255 for y = 1; stepping
    // by bytesPerLine allows for row padding.
    for (int y = 0; y < 2; ++y)
        std::memset(picture->pixels + y * picture->bytesPerLine, y * 255, 6);

    void* file = nullptr;
    std::int32_t length = 0;
    koSaveRequest save{picture, &file, &length, 1, nullptr};  // null: the host's block
    if (module->call(koNoHandle, kofn::bmpSaveDefault, &save) == 0) {
        return std::fprintf(stderr, "%s\n", host.currentError().narrowMessage.c_str()), 1;
    }
    koImage* loaded = host.createImage();
    koLoadRequest load{loaded, static_cast<const std::uint8_t*>(file), length, 0};  // 0: as stored
    const bool ok = module->call(koNoHandle, kofn::bmpLoad, &load) != 0;
    std::printf("saved a %d-byte file; loaded back as %d x %d, format %d\n", length, loaded->width,
                loaded->height, loaded->format);
    // Freed only now because the load request reads from this block.
    host.freeBlock(file);
    host.releaseImage(loaded);
    host.releaseImage(picture);
    return ok ? 0 : 1;
}
