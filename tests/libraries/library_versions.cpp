// SPDX-License-Identifier: MIT
// Prints the version of each image library as linked, one "name version" a line, for
// the check that the Windows build's libraries are those of the Linux packages.
#include <Lerc_c_api.h>
#include <cstdio>
#include <gif_lib.h>
#if __has_include(<jbig.h>)  // not in the Windows build, whose libtiff has no JBIG
#include <jbig.h>
#endif
#include <jpeglib.h>
#include <lcms2.h>
#include <libdeflate.h>
#include <lzma.h>
#include <png.h>
#include <string>
#include <tiffio.h>
#include <webp/decode.h>
#include <zlib.h>
#include <zstd.h>

int main() {
    // "LIBTIFF, Version 4.5.0\n...": the number after "Version ".
    std::string tiff = TIFFGetVersion();
    tiff = tiff.substr(tiff.find("Version ") + 8);
    tiff = tiff.substr(0, tiff.find_first_not_of("0123456789."));
    const int jpeg = LIBJPEG_TURBO_VERSION_NUMBER;  // major * 1000000 + minor * 1000 + patch
    const int lcms = cmsGetEncodedCMMversion();     // major * 1000 + minor * 10
    std::printf("zlib %s\n", zlibVersion());
    std::printf("libpng %s\n", png_get_libpng_ver(nullptr));
    std::printf("libjpeg-turbo %d.%d.%d\n", jpeg / 1000000, jpeg / 1000 % 1000, jpeg % 1000);
    std::printf("giflib %d.%d.%d\n", GIFLIB_MAJOR, GIFLIB_MINOR, GIFLIB_RELEASE);
    std::printf("libtiff %s\n", tiff.c_str());
    std::printf("lcms2 %d.%d\n", lcms / 1000, lcms % 1000 / 10);
    // libtiff's codecs: JBIG-KIT, LERC and libdeflate say theirs in their headers alone.
    const int webp = WebPGetDecoderVersion();  // major << 16 | minor << 8 | revision
    std::printf("libzstd %s\n", ZSTD_versionString());
    std::printf("liblzma %s\n", lzma_version_string());
    std::printf("libwebp %d.%d.%d\n", webp >> 16, webp >> 8 & 0xff, webp & 0xff);
#ifdef JBG_VERSION
    std::printf("jbigkit %s\n", JBG_VERSION);
#endif
    std::printf("lerc %d.%d.%d\n", LERC_VERSION_MAJOR, LERC_VERSION_MINOR, LERC_VERSION_PATCH);
    std::printf("libdeflate %s\n", LIBDEFLATE_VERSION_STRING);
    return 0;
}
