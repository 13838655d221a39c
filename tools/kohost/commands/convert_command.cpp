// SPDX-License-Identifier: MIT
#include <cstdio>

#include "fileutil/atomic_file.h"
#include "fileutil/system_error.h"
#include "tools/kohost/base/command_line.h"
#include "tools/kohost/base/interruption.h"
#include "tools/kohost/base/standard_streams.h"
#include "tools/kohost/base/system_paths.h"
#include "tools/kohost/commands/command.h"
#include "tools/kohost/conversion/all_frames.h"
#include "tools/kohost/conversion/converter.h"
#include "tools/kohost/conversion/file_times.h"
#include "tools/kohost/session/session.h"

namespace kohost {
namespace {

// Each row gives the long name, the short letter or 0, the placeholder of its value and the help
// text. A null placeholder makes the option a flag, read with flag(); one with a placeholder
// carries a value, read with value(). The long names are the keys of those lookups, so renaming
// "frame", "all-frames" or "preserve-times" here means changing run as well.
constexpr Option convertOptions[] = {
    {"to", 0, "TYPE", "the output's type whatever its name: bmp, png, jpeg or tiff"},
    {"quality", 'q', "N", "JPEG quality, 1 to 100 (default 90)"},
    {"rle", 0, nullptr, "allow run-length coding (RLE4, RLE8) when it is not longer"},
    {"force24", 0, nullptr, "always write 24 or 32 bits, whatever the colour count"},
    {"handle", 0, "PATH",
     "save through a handle with the settings stored under PATH (see 'kohost settings'); "
     "--rle and --force24 then switch the handle's settings on for this save"},
    {"palette-alpha", 0, nullptr,
     "let a picture with alpha have a palette, its alpha in the palette's reserved bytes "
     "(which many readers ignore)"},
    {"keep-orientation", 0, nullptr,
     "keep the stored pixels of a picture whose file states an orientation (EXIF, TIFF), "
     "and the tag where OUTPUT can hold one (PNG, JPEG, TIFF); by default the picture is "
     "turned upright and written with no tag"},
    {"keep-values", 0, nullptr,
     "write a BMP with the stored values of a picture whose colour profile is not sRGB, "
     "leaving the profile out; by default its colours are converted to sRGB"},
    {"frame", 0, "N",
     "the frame of an animated GIF (composed as the animation shows it then) or the page "
     "of a TIFF to convert, from 1 (default 1)"},
    {"all-frames", 0, nullptr,
     "every frame of an animated GIF or page of a TIFF, each into a file of its own: "
     "OUTPUT's name with the frame's number from 1 (anim.bmp gives anim-0001.bmp, "
     "anim-0002.bmp, ...)"},
    {"background", 0, "COLOUR",
     "flatten alpha onto COLOUR (white, black, #RRGGBB, R,G,B): an opaque output"},
    {"gray", 0, nullptr, "a grey picture (a grey palette BMP)"},
    {"colors", 0, "N", "at most N colours, 2 to 256 (a palette BMP)"},
    {"palette", 0, nullptr, "at most 256 colours (a palette BMP), as --colors 256"},
    {"strip", 0, nullptr, "write no colour profile, resolution or orientation tag"},
    {"preserve-times", 0, nullptr, "give OUTPUT the modification time of INPUT"},
    {"force", 0, nullptr, "replace OUTPUT if it exists"},
    {"no-sync", 0, nullptr,
     "do not flush OUTPUT to the disk, for an output that needs no crash safety: a stopped "
     "or killed kohost still leaves no half-written OUTPUT, but after a crash or a power cut "
     "it may be missing, empty or cut short"},
};

// Holds only the usage and the description; the options' own lines come from convertOptions, so a
// new option needs a row there and a place in the usage lines here.
constexpr char about[] =
    "usage: kohost convert INPUT OUTPUT [--to TYPE] [-q N] [--rle] [--force24]\n"
    "                      [--handle PATH] [--palette-alpha] [--keep-orientation]\n"
    "                      [--keep-values] [--frame N | --all-frames]\n"
    "                      [--background COLOUR] [--gray] [--colors N | --palette]\n"
    "                      [--strip] [--preserve-times] [--force] [--no-sync]\n"
    "\n"
    "Reads INPUT, whose type comes from its content: a BMP through the module, a PNG,\n"
    "JPEG, GIF (a frame on its logical screen) or TIFF (a page) through the picture\n"
    "libraries.\n"
    "Writes OUTPUT in the type of its extension: .bmp and .dib through the module,\n"
    ".png, .jpg or .jpeg, .tif or .tiff. For a BMP the module picks the depth by the\n"
    "number of colours: 1, 4 or 8 bits with a palette up to 256 colours, else 24\n"
    "bits (32 with alpha). A picture with pixels that are not opaque is written in\n"
    "32 bits, so that its alpha survives; a 32-bit BMP whose alpha bytes are all 0\n"
    "is written opaque. The resolution goes with the picture. A picture is turned\n"
    "upright by the orientation its file states; its colour profile goes into a\n"
    "PNG, JPEG or TIFF as it is, and a BMP gets its colours converted to sRGB. CMYK\n"
    "is converted to RGB. The line says each of these. '-' as INPUT reads standard\n"
    "input; '-' as OUTPUT writes standard output, in the type of --to.\n"
    "OUTPUT gets its name only once it is written whole, its contents on the disk\n"
    "first, so that it is complete even after a crash or a power cut; --no-sync\n"
    "leaves the disk to the system. An OUTPUT that is a symbolic link stays one: with\n"
    "--force the file it points to is replaced, written beside that file and renamed\n"
    "into place. An OUTPUT that is a FIFO, a device or a socket, itself or behind a\n"
    "link, is refused before anything is written; - writes standard output.\n";

constexpr SystemPaths examples(
    "examples:\n"
    "  kohost convert samples/landscape.png landscape.bmp\n"
    "  kohost convert samples/screenshot.png screen.bmp --rle\n"
    "  kohost convert photo.jpg photo.bmp\n"
    "  kohost convert picture.bmp picture.jpg -q 95\n"
    "  kohost convert animation.gif frame3.png --frame 3\n"
    "  kohost convert - - --to png < picture.bmp > picture.png\n"
    "  kohost convert old.bmp new.bmp --handle default --force\n");

// A convert killed outright (kill -9) leaves its temporary beside the output; the next
// convert into that folder removes such leftovers of writers that are gone, as a batch
// does, so that they do not pile up.
void sweepOutputFolder(const OutputName& output) {
    // With no folder named there is nothing to sweep. The outcome is not looked at, so a leftover
    // that cannot be removed does not stop the conversion.
    if (!output.folder.empty()) fileutil::removeStaleTemporaries(output.folder);
}

// One output, its line printed; with --preserve-times it takes the input's time.
int convertOne(const Session& session, const std::filesystem::path& input,
               const OutputName& outputName, const ConvertOptions& convert, bool quiet) {
    // The result's message serves both outcomes: the reason when ok is false, the text of the
    // printed line when it is true.
    ConvertResult result = convertFile(session, input, outputName, convert);
    const std::filesystem::path& output = outputName.path;
    std::string error;
    // The time is copied only after a conversion that succeeded and only between two real files,
    // since a standard stream has no modification time to read or set. The order of the tests
    // matters: copyModificationTime changes the output, so it stands last and runs only when all
    // the others hold.
    if (result.ok && convert.preserveTimes && !isStandardStream(input) &&
        outputName.kind != OutputKind::standardOutput &&
        !copyModificationTime(input, output, &error)) {
        // The picture is already written at this point and nothing here removes it; the command
        // still fails, without the line that reports a conversion.
        return fail(pathText(output) + ": " + error);
    }
    if (!result.ok) return fail(result.message);
    printConverted(quiet, pathText(output), result.message);
    // The rename lasts once its folder is flushed; a flush that fails is said, since
    // the name may then not survive a power cut.
    const std::filesystem::path& folder = outputName.folder;
    // Runs after the line is printed, so a failed flush shows both that line and the error. An
    // output that is not durable skips it, as does one with no folder.
    if (convert.durability == fileutil::Durability::durable && !folder.empty() &&
        !fileutil::syncFolder(folder)) {
        return fail("cannot flush the folder " + pathText(folder) + ": " +
                    fileutil::lastSystemErrorText() + "; the name of " + pathText(output) +
                    " may not survive a power cut");
    }
    return exitOk;
}

// Checks everything that the command line alone can decide before it loads the module, so a usage
// error costs nothing and touches no file. After that come the session, the sweep of the output
// folder and the conversion, of one picture or of each frame in turn.
int run(const GlobalOptions& options, const Arguments& arguments) {
    // Must come first: the two positional arguments are indexed below without another check.
    if (auto wrong = arguments.countError(2, "INPUT and OUTPUT.bmp"); !wrong.empty()) {
        return usageError("convert", wrong);
    }
    std::string error;
    ConvertOptions convert;
    const std::filesystem::path input = pathFromText(arguments.positional()[0]);
    const std::filesystem::path outputPath = pathFromText(arguments.positional()[1]);
    // Has to run before outputNameOf, which needs the outputType that this fills in from --to.
    if (!convertOptionsFrom(arguments, &convert, &error)) return usageError("convert", error);
    const OutputName output = outputNameOf(outputPath, convert.outputType);
    // A folder as the output is named as such by the conversion.
    if (output.kind != OutputKind::folder && !output.type) {
        return usageError("convert", output.typeError);
    }
    convert.preserveTimes = arguments.flag("preserve-times");
    convert.folderSync = fileutil::FolderSync::later;  // flushed by convertOne, which says so
    const bool allFrames = arguments.flag("all-frames");
    // Numbered files and a single stream exclude each other, as do all frames and one chosen
    // frame: '--all-frames --frame 2' is refused here, and so is '--all-frames' with '-' as
    // OUTPUT.
    if (allFrames && (arguments.value("frame") || output.kind == OutputKind::standardOutput)) {
        return usageError("convert",
                          "--all-frames writes files of its own; give no --frame "
                          "and name an OUTPUT file");
    }

    // Only a save through a handle reads the settings store.
    auto session = Session::open(options.module,
                                 convert.save.handlePath ? options.store : std::nullopt, &error);
    if (!session) return fail(error);
    noteHandleDefaults(*session, convert);
    endOnInterrupt();
    // Done once, before the first write, also for --all-frames.
    sweepOutputFolder(output);
    if (!allFrames) return convertOne(*session, input, output, convert, options.quiet);
    int frames = 1;
    // The count is needed before the first frame is written, so an input whose frames cannot be
    // counted ends here with no output.
    if (!frameCountOf(input, &frames, &error)) return fail(error);
    int status = exitOk;
    // A frame that fails does not end the loop: the later ones are still converted, and the failed
    // status stays set whatever they return.
    for (int frame = 0; frame < frames; ++frame) {
        // Frames count from 0 here but from 1 in file names. For anim.bmp and three frames, the
        // values 0, 1 and 2 give anim-0001.bmp, anim-0002.bmp and anim-0003.bmp.
        convert.frame = frame;
        // The whole OutputName is worked out again for each frame, since its path, folder and kind
        // belong to one file name; another frame's would send the picture to the wrong file.
        const OutputName framed = outputNameOf(frameOutput(outputPath, frame), convert.outputType);
        if (convertOne(*session, input, framed, convert, options.quiet) != exitOk) {
            status = exitFailed;
        }
    }
    return status;
}

}  // namespace

// A const object at namespace scope is private to its file unless declared extern first, so this
// definition relies on the declaration in command.h to be visible elsewhere. The designated fields
// must keep the order of the struct. The run and about it points to sit in the unnamed namespace,
// so other commands can use the same names.
const Command convertCommand{
    .name = "convert",
    .summary = "convert a picture (BMP, PNG, JPEG, GIF, TIFF) into BMP, PNG, JPEG or TIFF",
    .about = about,
    .options = convertOptions,
    .examples = examples.text,
    .run = run,
};

}  // namespace kohost
