/*
 * Gathers kohost's commands into one table that is built the first time it is asked for and then
 * shared by each later caller. An entry opens with the command's name, the one-line summary and
 * the long help text, and ends by naming the record that the command's own file defines, so a new
 * command needs both that record and an entry here. The help is plain text fixed at compile time,
 * and the settings entry splices the KO_SETTING names into it, so the help and the code that uses
 * those macros cannot drift apart. The table has no other state, and nothing changes it after it
 * is built.
 */
#include <kobmp/kobmp.h>
#include "tools/kohost/commands/command.h"

namespace kohost {

// Hands out the table by const reference, so callers read one shared copy; a caller that stores
// the result in a plain 'auto' copies the whole vector instead. The entries stand in alphabetical
// order of their names, batch first and settings last, and a loop over the result meets them in
// that order, so put a new one in its alphabetical place. The names are distinct, which lets a
// search by name stop at its first match. The search has to compare names one by one, since a
// vector offers no lookup by key.
const std::vector<Command>& commands() {
    // Being a local static, the table is built once, on the first call, even when several threads
    // make that call together; if building it throws, the next call tries again. In the entries,
    // adjacent literals join into one string, so the commas matter: without the one after a
    // summary, the summary and the usage text would become a single field. Each help line needs
    // its own \n, or it runs into the next. Continued usage lines are indented by the width of the
    // text before the first argument, 20 spaces for "usage: kohost batch ". A spliced macro must
    // expand to a string literal, and its length shifts the line's wrap.
    static const std::vector<Command> table = {
        {"batch", "convert many pictures into a folder of BMP (or other) files, in parallel",
         "usage: kohost batch INPUT... --out DIR [-r] [-j N] [--to TYPE] [--rle] [--force24]\n"
         "                    [--handle PATH] [--palette-alpha] [--memory-budget MB]\n"
         "                    [--force | --skip-existing]\n"
         "\n"
         "Converts every INPUT file, and the pictures (.bmp, .dib, .png, .jpg, .jpeg, .gif,\n"
         ".tif, .tiff) inside every INPUT folder, into DIR/<name>.bmp (or the type of\n"
         "--to), on N threads at once. Without -r only the files directly inside a folder\n"
         "are converted, and each subfolder left out is named in a note; with -r the\n"
         "folders below are searched too, and the tree is mirrored under DIR (in/a/b.png\n"
         "becomes DIR/a/b.bmp).\n"
         "A terminal shows a progress bar; otherwise each file gets a line. Each file is\n"
         "written under a temporary name and renamed into place, so an interrupted batch\n"
         "(Ctrl-C) finishes the files in hand and leaves no half-written picture; the same\n"
         "batch again with --skip-existing then converts the rest. A second Ctrl-C stops\n"
         "at once, removing the unfinished files.\n"
         "Exits with 1 when any file failed, after naming each with the reason.\n"
         "\n"
         "options:\n"
         "  --out DIR        the output folder (created if missing)\n"
         "  -r, --recursive  search the folders below each INPUT folder too\n"
         "  -j, --jobs N     threads (default: one per core)\n"
         "  --to TYPE        the outputs' type, which gives their extension: bmp (the\n"
         "                   default), dib, png, jpg or jpeg, tif or tiff\n"
         "  -q N             JPEG quality, as for 'kohost convert'\n"
         "  --rle, --force24, --handle PATH, --palette-alpha   as for 'kohost convert'\n"
         "  --memory-budget MB  the memory the pictures in hand may take together; a\n"
         "                   thread waits before a picture that would pass it (default:\n"
         "                   half of the machine's memory)\n"
         "  --force          replace existing outputs (without it they are reported as\n"
         "                   failures and left alone)\n"
         "  --skip-existing  leave existing outputs alone and count them as skipped, to\n"
         "                   finish a batch that was interrupted\n"
         "\n"
         "examples:\n"
         "  kohost batch photos/ --out bmp/\n"
         "  kohost batch -r photos/ --out bmp/ --skip-existing\n"
         "  kohost batch *.png --out out -j 4 --rle\n",
         batchCommand},
        {"convert", "convert a picture (BMP, PNG, JPEG, GIF, TIFF) into BMP, PNG, JPEG or TIFF",
         "usage: kohost convert INPUT OUTPUT [--to TYPE] [-q N] [--rle] [--force24]\n"
         "                      [--handle PATH] [--palette-alpha] [--force]\n"
         "\n"
         "Reads INPUT, whose type comes from its content: a BMP through the module, a PNG,\n"
         "JPEG, GIF (its first frame) or TIFF through the platform's picture libraries.\n"
         "Writes OUTPUT in the type of its extension: .bmp and .dib through the module,\n"
         ".png, .jpg or .jpeg, .tif or .tiff. For a BMP the module picks the depth by the\n"
         "number of colours: 1, 4 or 8 bits with a palette up to 256 colours, else 24\n"
         "bits (32 with alpha). A picture with pixels that are not opaque is written in\n"
         "32 bits, so that its alpha survives; a 32-bit BMP whose alpha bytes are all 0\n"
         "is written opaque. The resolution goes with the picture. '-' as INPUT reads\n"
         "standard input; '-' as OUTPUT writes standard output, in the type of --to.\n"
         "\n"
         "options:\n"
         "  --to TYPE      the output's type whatever its name: bmp, png, jpeg or tiff\n"
         "  -q N           JPEG quality, 1 to 100 (default 90)\n"
         "  --rle          allow run-length coding (RLE4, RLE8) when it is not longer\n"
         "  --force24      always write 24 or 32 bits, whatever the colour count\n"
         "  --handle PATH  save through a handle with the settings stored under PATH\n"
         "                 (see 'kohost settings'); --rle and --force24 then switch the\n"
         "                 handle's settings on for this save\n"
         "  --palette-alpha  let a picture with alpha have a palette, its alpha in the\n"
         "                 palette's reserved bytes (which many readers ignore)\n"
         "  --force        replace OUTPUT if it exists\n"
         "\n"
         "examples:\n"
         "  kohost convert samples/landscape.png landscape.bmp\n"
         "  kohost convert samples/screenshot.png screen.bmp --rle\n"
         "  kohost convert photo.jpg photo.bmp\n"
         "  kohost convert picture.bmp picture.jpg -q 95\n"
         "  kohost convert - - --to png < picture.bmp > picture.png\n"
         "  kohost convert old.bmp new.bmp --handle default --force\n",
         convertCommand},
        {"describe", "print the module's record and its format description",
         "usage: kohost describe [MODULE]\n"
         "\n"
         "Loads MODULE (by default the module built beside kohost, or --module) and prints\n"
         "its exported record and the format description it gives the host.\n"
         "\n"
         "example:\n"
         "  kohost describe build/linux/bin/kobmp.so\n",
         describeCommand},
        {"info", "show a BMP file's header and what the module makes of it",
         "usage: kohost info FILE... [--json]\n"
         "\n"
         "Prints the header fields of each file and the result of loading it through the\n"
         "module: the picture's size and natural format, or the module's error message,\n"
         "and for a kind of file that the module does not read (OS/2 bitmaps, top-down\n"
         "rows, bit-field masks, 2 bits per pixel, JPEG or PNG inside a BMP) a note\n"
         "saying so. A file of another type is named with its size.\n"
         "Exits with 1 when the module refuses any of the files or one cannot be read.\n"
         "\n"
         "options:\n"
         "  --json         one JSON object per file and line: \"file\", \"bytes\", \"type\",\n"
         "                 \"header\" (the fields above), \"module\" (\"loads\", then the\n"
         "                 size, \"format\" and resolution, or \"error\" and \"message\"),\n"
         "                 \"note\"; for another type \"width\" and \"height\"; for a file\n"
         "                 that cannot be read, \"error\"\n"
         "\n"
         "examples:\n"
         "  kohost info picture.bmp\n"
         "  kohost info --json *.bmp\n",
         infoCommand},
        {"load", "load a BMP file through the module and write it as PNG, JPEG or TIFF",
         "usage: kohost load FILE.bmp OUTPUT [--format NAME] [--to TYPE] [-q N] [--force]\n"
         "\n"
         "Loads FILE through the module in the pixel format NAME and writes the picture\n"
         "in the type of OUTPUT's extension (.png, .jpg or .jpeg, .tif or .tiff), or of\n"
         "--to, as a file that any viewer shows. '-' reads standard input or writes\n"
         "standard output, as for 'kohost convert'.\n"
         "\n"
         "options:\n"
         "  --format NAME  natural (the file's own; the default), gray8, rgb24, bgr24,\n"
         "                 rgba32, bgra32, or the host's gray16 and rgb565\n"
         "  --to TYPE      png, jpeg or tiff, whatever OUTPUT's name\n"
         "  -q N           JPEG quality, 1 to 100 (default 90)\n"
         "  --force        replace OUTPUT if it exists\n"
         "\n"
         "examples:\n"
         "  kohost load picture.bmp picture.png\n"
         "  kohost load picture.bmp grey.png --format gray8\n",
         loadCommand},
        {"settings", "show, set and save the settings of a handle",
         "usage: kohost settings [show] [--path PATH]\n"
         "       kohost settings set NAME VALUE [--path PATH] [--prefix PREFIX]\n"
         "       kohost settings save PREFIX [--path PATH]\n"
         "\n"
         "A handle on PATH (default: \"default\") loads its settings from the store under\n"
         "PATH. 'show' prints them; 'set' changes one and saves both under PREFIX (by\n"
         "default PATH); 'save' copies them to PREFIX. The settings are " KO_SETTING_FORCE24BPP
         " and\n" KO_SETTING_ENABLE_RLE ", each 0 or 1. The store is the --store file of kohost.\n"
         "\n"
         "examples:\n"
         "  kohost settings\n"
         "  kohost settings set " KO_SETTING_ENABLE_RLE " 1\n"
         "  kohost settings save archive --path default\n",
         settingsCommand},
    };
    // The reference, and pointers to single entries, stay valid until static objects are destroyed
    // at exit: the vector is const, so it never grows or moves its elements. Two moments are
    // unsuitable for a call. Before main, the records that the entries name may not be initialised
    // yet, since the order between source files is not fixed unless they are constants. After
    // main, the destructor of a static object that was finished before the table runs when the
    // table is already gone. Calls made while main runs meet neither case.
    return table;
}

}  // namespace kohost
