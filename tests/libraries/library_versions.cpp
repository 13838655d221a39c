// Prints the version of each image library as linked, one "name version" a line, for
// the check that the Windows build's libraries are those of the Linux packages.
#include <cstdio>
#include <gif_lib.h>
#include <jpeglib.h>
#include <lcms2.h>
#include <png.h>
#include <string>
#include <tiffio.h>
#include <zlib.h>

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
    return 0;
}
