// SPDX-License-Identifier: MIT
// The module beside the imaging libraries Debian packages, on the same BMP files and in
// the same rounds: each round loads every file once with each library in turn and times
// the unit beside them (bench_round.h), so that all meet the machine in the same state.
// Saves: the same pictures written as BMP files into memory by each library that can.
//
//   peers_bench [ROUNDS] [--write FILE]
//
// Each library hands out the picture as 8-bit RGB (or RGBA for the 32-bit save), the
// way its users take the pixels: the module loads into the reference host's picture as
// BGR24. Pillow runs in an embedded interpreter, in the same rounds.
#define PY_SSIZE_T_CLEAN  // sizes of "y#" values as Py_ssize_t
#include <Python.h>
#include <SDL2/SDL.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <opencv2/imgcodecs.hpp>
#include <optional>
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>
#include <string>
#include <vector>
#include <wand/MagickWand.h>

#include "bench/bench_cases.h"
#include "bench/bench_round.h"

namespace {

using namespace kobench;
using Clock = std::chrono::steady_clock;

// A library's way to do one load or save of `file`; false when it failed.
struct Peer {
    std::string name;
    // The savers share this signature but ignore the argument: their pixels are bound into the
    // closure when it is made.
    std::function<bool(const Bytes& file)> load;
};

struct Growing {
    Bytes bytes;
};

// The write callback for stb, which hands over the encoded file in pieces. The context pointer
// must be a Growing; each piece goes behind the ones already there, so the order of the calls is
// the order of the file.
void appendTo(void* context, void* data, int size) {
    auto* out = static_cast<Growing*>(context);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    out->bytes.insert(out->bytes.end(), bytes, bytes + size);
}

// Python: Pillow's open and load, and its save, from functions defined once.
PyObject* pillowFunction(const char* name) {
    // The interpreter starts on the first call, and the initializer of the static runs once, so
    // later calls only look a name up. Both Pillow closures call this from inside their timed
    // body, but first in the warm-up round, whose times are dropped.
    static PyObject* module = [] {
        Py_Initialize();
        PyRun_SimpleString(
            "import io\n"
            "from PIL import Image\n"
            "def pillow_load(data):\n"
            "    image = Image.open(io.BytesIO(data))\n"
            "    image.load()\n"
            "    if image.mode != 'RGB':\n"
            "        image = image.convert('RGB')\n"
            "    return image.size[0]\n"
            "def pillow_save(pixels, width, height, mode):\n"
            "    out = io.BytesIO()\n"
            "    Image.frombuffer(mode, (width, height), pixels, 'raw', mode, 0, 1).save(out, "
            "'BMP')\n"
            "    return len(out.getvalue())\n");
        // PyRun_SimpleString defines the functions in __main__, so they are fetched from there.
        // The reference is borrowed and must not be released; the interpreter keeps the module
        // alive.
        return PyImport_AddModule("__main__");
    }();
    // This is a new reference. The callers hold it in a static for the rest of the run, so it is
    // not released.
    return PyObject_GetAttrString(module, name);
}

bool callPython(PyObject* function, PyObject* arguments) {
    if (function == nullptr || arguments == nullptr) {
        PyErr_Print();
        return false;
    }
    PyObject* result = PyObject_CallObject(function, arguments);
    // The tuple was built for this one call and its reference passes to this function, so it is
    // given up here whether or not the call succeeded. Callers must not use it afterwards.
    Py_DECREF(arguments);
    if (result == nullptr) {
        PyErr_Print();
        return false;
    }
    // Success means that no exception was raised; the returned number itself is not looked at.
    Py_DECREF(result);
    return true;
}

std::vector<Peer> loaders() {
    return {
        {"stb_image",
         [](const Bytes& file) {
             int width = 0, height = 0, channels = 0;
             // The last argument asks for three channels whatever the file holds, so palette and
             // 32-bit files come out as RGB too.
             stbi_uc* pixels = stbi_load_from_memory(file.data(), static_cast<int>(file.size()),
                                                     &width, &height, &channels, 3);
             stbi_image_free(pixels);
             return pixels != nullptr;
         }},
        {"SDL2",
         [](const Bytes& file) {
             // The closing 1 makes SDL close the stream itself, also when the load fails, so there
             // is nothing to release on the early return.
             SDL_Surface* loaded =
                 SDL_LoadBMP_RW(SDL_RWFromConstMem(file.data(), static_cast<int>(file.size())), 1);
             if (loaded == nullptr) return false;
             // Palette files load as palette surfaces: their pixels are wanted as RGB.
             SDL_Surface* rgb = loaded->format->format == SDL_PIXELFORMAT_BGR24
                                    ? loaded
                                    : SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGB24, 0);
             // For a picture that is already BGR24 both pointers name one surface, which must be
             // freed only once. After a failed conversion the pointer is null, which
             // SDL_FreeSurface ignores.
             if (rgb != loaded) SDL_FreeSurface(rgb);
             SDL_FreeSurface(loaded);
             return rgb != nullptr;
         }},
        {"OpenCV",
         [](const Bytes& file) {
             // The matrix is a one-row view of the file's bytes, without a copy. The cast only
             // satisfies the constructor, since imdecode reads its input.
             const cv::Mat in(1, static_cast<int>(file.size()), CV_8UC1,
                              const_cast<std::uint8_t*>(file.data()));
             return !cv::imdecode(in, cv::IMREAD_COLOR).empty();
         }},
        {"GDK-Pixbuf",
         [](const Bytes& file) {
             GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("bmp", nullptr);
             // Closing tells the loader that no more data follows and reports whether the file was
             // complete, so the picture is asked for only after it.
             const bool written =
                 gdk_pixbuf_loader_write(loader, file.data(), file.size(), nullptr) &&
                 gdk_pixbuf_loader_close(loader, nullptr);
             // The pixbuf belongs to the loader, so it is tested before the loader is released and
             // gets no release of its own.
             const bool loaded = written && gdk_pixbuf_loader_get_pixbuf(loader) != nullptr;
             g_object_unref(loader);
             return loaded;
         }},
        {"MagickWand",
         [](const Bytes& file) {
             MagickWand* wand = NewMagickWand();
             bool loaded = MagickReadImageBlob(wand, file.data(), file.size()) == MagickTrue;
             if (loaded) {
                 const std::size_t width = MagickGetImageWidth(wand);
                 const std::size_t height = MagickGetImageHeight(wand);
                 // Reading leaves the pixels in the wand's own form. Exporting them to a buffer of
                 // three bytes a pixel gives the 8-bit RGB the other libraries deliver, and its
                 // cost is part of the time.
                 std::vector<std::uint8_t> pixels(width * height * 3);
                 loaded = MagickExportImagePixels(wand, 0, 0, width, height, "RGB", CharPixel,
                                                  pixels.data()) == MagickTrue;
             }
             DestroyMagickWand(wand);
             return loaded;
         }},
        {"Pillow",
         [](const Bytes& file) {
             static PyObject* load = pillowFunction("pillow_load");
             // The y# format copies the file into a new Python bytes object, so that copy is timed
             // as well. The length must be passed as a Py_ssize_t, because a variadic call does
             // not convert it.
             return callPython(
                 load, Py_BuildValue("(y#)", file.data(), static_cast<Py_ssize_t>(file.size())));
         }},
    };
}

// The pixels of a save case, as 8-bit RGB or RGBA for the libraries that take those.
struct SavePicture {
    const char* name;
    Picture picture;  // BGR24 or BGRA32, for the module
    Bytes rgb;        // the same pixels as RGB or RGBA
    // Either 3 or 4. It gives the stride and the pixel format of the savers, and main picks the
    // save case by it.
    int channels;
};

Bytes swappedToRgb(const Picture& picture, int channels) {
    Bytes out = picture.pixels;
    // Stepping by whole pixels assumes rows without padding. With four channels the fourth byte
    // stays in place: 10 20 30 255 becomes 30 20 10 255.
    for (std::size_t i = 0; i + 2 < out.size(); i += static_cast<std::size_t>(channels)) {
        std::swap(out[i], out[i + 2]);
    }
    return out;
}

std::vector<Peer> savers(const SavePicture& p) {
    const int channels = p.channels;
    // The closures keep this bare pointer, so the picture must outlive them and its rgb must be
    // filled before this call and not resized after it.
    const std::uint8_t* rgb = p.rgb.data();
    const bool alpha = channels == 4;
    return {
        {"stb_image",
         [=](const Bytes&) {
             Growing out;
             return stbi_write_bmp_to_func(appendTo, &out, side, side, channels, rgb) != 0;
         }},
        {"SDL2",
         [=](const Bytes&) {
             // The surface borrows the pixels, so freeing it leaves them alone. For three channels
             // the depth is 24 bits and the pitch three bytes times the side.
             SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
                 const_cast<std::uint8_t*>(rgb), side, side, channels * 8, side * channels,
                 alpha ? SDL_PIXELFORMAT_RGBA32 : SDL_PIXELFORMAT_RGB24);
             // Allocated once, in the warm-up round, and reused for both pictures: four bytes a
             // pixel covers the larger one, and 1 MiB is left over for headers.
             static Bytes buffer(static_cast<std::size_t>(pixelCount) * 4 + (1 << 20));
             const bool saved =
                 surface != nullptr &&
                 SDL_SaveBMP_RW(surface,
                                SDL_RWFromMem(buffer.data(), static_cast<int>(buffer.size())),
                                1) == 0;
             SDL_FreeSurface(surface);
             return saved;
         }},
        {"OpenCV",
         [=, &p](const Bytes&) {
             // OpenCV's pictures are BGR(A): the module's own pixels.
             const cv::Mat in(side, side, alpha ? CV_8UC4 : CV_8UC3,
                              const_cast<std::uint8_t*>(p.picture.pixels.data()));
             std::vector<std::uint8_t> out;
             return cv::imencode(".bmp", in, out);
         }},
        {"GDK-Pixbuf",
         [=](const Bytes&) {
             // With no destroy function given, the pixbuf does not own the pixels, and releasing
             // it leaves them to the picture.
             GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(rgb, GDK_COLORSPACE_RGB, alpha, 8, side,
                                                          side, side * channels, nullptr, nullptr);
             gchar* buffer = nullptr;
             gsize size = 0;
             const bool saved =
                 gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "bmp", nullptr, nullptr);
             g_free(buffer);
             g_object_unref(pixbuf);
             return saved;
         }},
        {"MagickWand",
         [=](const Bytes&) {
             MagickWand* wand = NewMagickWand();
             // The format has to be set before the blob is requested, because it decides what the
             // wand encodes. A failure in either step skips the encoding.
             bool saved = MagickConstituteImage(wand, side, side, alpha ? "RGBA" : "RGB", CharPixel,
                                                rgb) == MagickTrue &&
                          MagickSetImageFormat(wand, alpha ? "BMP" : "BMP3") == MagickTrue;
             std::size_t size = 0;
             unsigned char* blob = saved ? MagickGetImageBlob(wand, &size) : nullptr;
             saved = blob != nullptr && size > 0;
             // The blob is a separate allocation that destroying the wand does not release.
             if (blob != nullptr) MagickRelinquishMemory(blob);
             DestroyMagickWand(wand);
             return saved;
         }},
        {"Pillow",
         [=](const Bytes&) {
             static PyObject* save = pillowFunction("pillow_save");
             return callPython(
                 save, Py_BuildValue("(y#iis)", rgb, static_cast<Py_ssize_t>(pixelCount) * channels,
                                     side, side, alpha ? "RGBA" : "RGB"));
         }},
    };
}

double secondsOf(const std::function<bool()>& once, bool& ok) {
    const Clock::time_point start = Clock::now();
    ok = once();
    // The clock is read after the closure has returned. The library closures release their results
    // before that, so the release counts as part of the load or save.
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    // The values came in by copy, so the caller's round order survives the sort. For 2, 4, 6 and
    // 10 the middle is index 2, and the result is (4 + 6) / 2 = 5.
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// One row of the results: a table, its case, the library, its median rate and its
// fraction of the unit on the pages its pixels are on.
struct Result {
    std::string table;
    std::string file;
    std::string library;
    // One value for each round after the warm-up, at the same index as in fractions.
    std::vector<double> seconds;
    std::vector<double> fractions;
    bool failed = false;
};

struct Entry {
    std::string library;
    std::function<bool()> once;
    bool hugePages;  // of the pixels it writes: the unit it is set against
};

// `rounds` rounds over every entry in turn, each round ending with the units.
void runTable(const std::string& table, const std::string& file, std::vector<Entry> entries,
              std::size_t unitBytes, int rounds, std::vector<Result>& results) {
    CopyBaseline hugeUnit(unitBytes);
    // The optional lets this unit be constructed inside the scope that asks for ordinary pages and
    // still outlive that scope.
    std::optional<CopyBaseline> ordinaryUnit;
    {
        const HostPages pages(false);
        ordinaryUnit.emplace(unitBytes);
    }
    // The results of earlier tables stay in the vector, so entry i of this one lives at first + i.
    // Keep to indices: push_back may move the elements.
    const std::size_t first = results.size();
    for (const Entry& e : entries) results.push_back({table, file, e.library, {}, {}, false});
    for (int round = -1; round < rounds; ++round) {  // round -1 warms up
        std::vector<double> seconds;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            bool ok = false;
            seconds.push_back(secondsOf(entries[i].once, ok));
            // The mark stays once set, and a failure in the warm-up counts too. The times of a
            // failed entry are still recorded, so its printed rate must be read together with the
            // mark.
            if (!ok) results[first + i].failed = true;
        }
        // The unit is the faster of the two ways to copy, measured anew in each round so that it
        // meets the same machine state as the entries.
        const double huge = std::min(hugeUnit.timeMemcpy(), hugeUnit.timeStreamed());
        const double ordinary = std::min(ordinaryUnit->timeMemcpy(), ordinaryUnit->timeStreamed());
        // Skipping only here lets the units warm up as well. With 5 rounds the loop runs six times
        // and keeps five.
        if (round < 0) continue;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            results[first + i].seconds.push_back(seconds[i]);
            // Unit time over entry time, so higher is better: a unit of 2 ms beside a load of 8 ms
            // gives 0.25.
            results[first + i].fractions.push_back((entries[i].hugePages ? huge : ordinary) /
                                                   seconds[i]);
        }
    }
    for (std::size_t i = first; i < results.size(); ++i) {
        const Result& r = results[i];
        std::printf("%-6s %-30s %-34s %8.0f MPix/s %7.3f of the unit%s\n", r.table.c_str(),
                    r.file.c_str(), r.library.c_str(),
                    static_cast<double>(pixelCount) / median(r.seconds) / 1e6, median(r.fractions),
                    r.failed ? "  FAILED" : "");
    }
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 5;
    std::string write;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--write" && i + 1 < argc) {
            write = argv[++i];
        } else {
            // Text that is not a number reads as 0 and is raised to 1. At least one kept round is
            // needed, since the spread written at the end dereferences the smallest and largest
            // rate.
            rounds = std::max(1, std::atoi(argv[i]));
        }
    }
    if (!installHost()) return 1;
    // MagickWand has to be initialized before the first wand is made; the matching call stands at
    // the end of main.
    MagickWandGenesis();
    std::vector<Result> results;

    struct LoadFile {
        const char* name;
        Source source;
    };
    const LoadFile files[] = {
        {"24-bit", Source::depth24},
        {"32-bit", Source::depth32},
        {"16-bit", Source::depth16},
        {"8-bit palette", Source::depth8},
        {"4-bit palette", Source::depth4},
        {"1-bit palette", Source::depth1},
        {"RLE8 photo", Source::rlePhoto},
        {"RLE8 photo, absolute runs", Source::rlePhotoAbsolute},
        {"RLE8 screenshot", Source::rleScreen},
        {"RLE4 photo, absolute runs", Source::rle4PhotoAbsolute},
    };
    for (const LoadFile& f : files) {
        const Bytes& file = fileOf(f.source);
        BenchImage kept;
        BenchImage fresh;
        BenchImage ordinary;
        // Fills the kept picture before timing starts, so that the timed loads find an existing
        // one. The result is not checked here, as a refused file shows up as a failure in the
        // rounds.
        loadOnce(file, PF_BGR24, kept, Target::kept);
        std::vector<Entry> entries;
        entries.push_back({"kobmp, kept picture",
                           [&] { return loadOnce(file, PF_BGR24, kept, Target::kept); }, true});
        entries.push_back({"kobmp, new picture (2 MB pages)",
                           [&] { return loadOnce(file, PF_BGR24, fresh, Target::fresh); }, true});
        entries.push_back({"kobmp, new picture (4 KB pages)",
                           [&] {
                               // The switch to ordinary pages sits inside the closure, so it
                               // covers this entry alone and not its neighbours in the same round.
                               const HostPages pages(false);
                               return loadOnce(file, PF_BGR24, ordinary, Target::fresh);
                           },
                           false});
        for (const Peer& peer : loaders()) {
            // The function is copied out of the peer because the list from loaders() is gone after
            // this loop, while the entries run later. The file outlives them and is taken by
            // reference.
            entries.push_back({peer.name, [&file, load = peer.load] { return load(file); }, false});
        }
        runTable("load", f.name, std::move(entries), loadBytes(PF_BGR24), rounds, results);
    }

    std::vector<SavePicture> pictures;
    pictures.push_back({"24-bit photo", photo(PF_BGR24, 3), {}, 3});
    pictures.push_back({"32-bit photo", photo(PF_BGRA32, 4), {}, 4});
    // Done once the vector is complete, since savers() stores pointers into its elements and a
    // later push_back could move them.
    for (SavePicture& p : pictures) p.rgb = swappedToRgb(p.picture, p.channels);
    for (SavePicture& p : pictures) {
        // Relies on the order of saveCases: the 24-bit case first, the 32-bit case second.
        const SaveCase& c = saveCases[p.channels == 3 ? 0 : 1];
        // A saver each: a save gives the block of the one before back.
        Saver onHuge;
        Saver onOrdinary;
        std::vector<Entry> entries;
        entries.push_back({"kobmp, new block (2 MB pages)",
                           [&] { return onHuge.save(p.picture, c, Output::newBlock) != nullptr; },
                           true});
        entries.push_back({"kobmp, new block (4 KB pages)",
                           [&] {
                               const HostPages pages(false);
                               return onOrdinary.save(p.picture, c, Output::newBlock) != nullptr;
                           },
                           false});
        const Bytes none;
        for (const Peer& peer : savers(p)) {
            entries.push_back({peer.name, [&none, save = peer.load] { return save(none); }, false});
        }
        runTable("save", p.name, std::move(entries), saveBytes(p.channels), rounds, results);
    }

    if (!write.empty()) {
        std::ofstream out(write);
        out << "table\tcase\tlibrary\tmpix_per_s\tfraction\tspread_low\tspread_high\tfailed\n";
        for (const Result& r : results) {
            std::vector<double> rates;
            for (const double s : r.seconds)
                rates.push_back(static_cast<double>(pixelCount) / s / 1e6);
            const auto [low, high] = std::minmax_element(rates.begin(), rates.end());
            // This is the median of the rates, while the console divides the pixels by the median
            // time. They agree for an odd number of rounds; for an even one they can differ, as
            // rates of 6000 and 2000 give 4000 here but 3000 there.
            out << r.table << '\t' << r.file << '\t' << r.library << '\t' << median(rates) << '\t'
                << median(r.fractions) << '\t' << *low << '\t' << *high << '\t' << r.failed << '\n';
        }
    }
    MagickWandTerminus();
    return 0;
}
