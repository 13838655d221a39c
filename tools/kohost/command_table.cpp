/*
 * Holds the data that describes kohost's subcommands, from batch to settings: each entry ties a
 * command's name and one-line summary to its full usage text and to the function that carries it
 * out. The single accessor hands out the whole table by reference, so a caller can find an entry,
 * read its texts and reach its function from one place. Nothing is parsed or run here. The usage
 * texts are plain strings that no code checks against the functions, so a change to a command's
 * options has to be made in its entry as well.
 */
#include "tools/kohost/commands.h"

namespace kohost {

// The table lives inside the function, not at namespace scope, so it is built on the first call
// and is ready even when that call comes from the initialiser of a global in another source file.
// The language makes this first construction happen once, also when several threads call together.
// Later calls skip it and give the same vector, const, so no caller can add or reorder entries.
const std::vector<Command>& commands() {
    // Each entry has four initialisers in a fixed order: name, summary, usage text, function. The
    // usage text is a single argument written as many adjacent literals, which the compiler joins
    // without adding anything, so each line carries its own newline and a literal with only a
    // newline makes a blank line. Commas therefore matter: one slipped between two lines of a
    // usage text would split it in two and push the function out of its position. For describe,
    // everything from "usage:" to the example line arrives as one string, and describeCommand
    // follows. The entries stand in alphabetical order of their names.
    static const std::vector<Command> table = {
        {"batch", "convert many pictures into a folder of BMP files, in parallel",
         "usage: kohost batch INPUT... --out DIR [-j N] [--rle] [--force24] [--handle PATH]\n"
         "                    [--force]\n"
         "\n"
         "Converts every INPUT file, and the pictures (.bmp, .dib, .png, .jpg, .jpeg, .gif,\n"
         ".tif, .tiff) directly inside every INPUT folder, into DIR/<name>.bmp through the\n"
         "module, on N threads at once.\n"
         "A terminal shows a progress bar; otherwise each file gets a line. Each file is\n"
         "written under a temporary name and renamed into place, so an interrupted batch\n"
         "(Ctrl-C) finishes the files in hand and leaves no half-written picture.\n"
         "Exits with 1 when any file failed, after naming each with the reason.\n"
         "\n"
         "options:\n"
         "  --out DIR      the output folder (created if missing)\n"
         "  -j, --jobs N   threads (default: one per core)\n"
         "  --rle, --force24, --handle PATH   as for 'kohost convert'\n"
         "  --force        replace existing outputs (without it they are reported as\n"
         "                 failures and left alone)\n"
         "\n"
         "examples:\n"
         "  kohost batch photos/ --out bmp/\n"
         "  kohost batch *.png --out out -j 4 --rle\n",
         batchCommand},
        {"convert", "convert a picture (BMP, PNG, JPEG, GIF, TIFF) into BMP, PNG, JPEG or TIFF",
         "usage: kohost convert INPUT OUTPUT [--to TYPE] [-q N] [--rle] [--force24]\n"
         "                      [--handle PATH] [--force]\n"
         "\n"
         "Reads INPUT, whose type comes from its content: a BMP through the module, a PNG,\n"
         "JPEG, GIF (its first frame) or TIFF through the platform's picture libraries.\n"
         "Writes OUTPUT in the type of its extension: .bmp and .dib through the module,\n"
         ".png, .jpg or .jpeg, .tif or .tiff. For a BMP the module picks the depth by the\n"
         "number of colours: 1, 4 or 8 bits with a palette up to 256 colours, else 24\n"
         "bits (32 with alpha). The resolution goes with the picture. '-' as INPUT reads\n"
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
         "usage: kohost info FILE.bmp...\n"
         "\n"
         "Prints the header fields of each file and the result of loading it through the\n"
         "module: the picture's size and natural format, or the module's error message.\n"
         "Exits with 1 when the module refuses any of the files.\n"
         "\n"
         "example:\n"
         "  kohost info picture.bmp\n",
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
         "default PATH); 'save' copies them to PREFIX. The settings are bmp/force24bpp and\n"
         "bmp/enablerle, each 0 or 1. The store is the --store file of kohost.\n"
         "\n"
         "examples:\n"
         "  kohost settings\n"
         "  kohost settings set bmp/enablerle 1\n"
         "  kohost settings save archive --path default\n",
         settingsCommand},
    };
    // Static storage keeps the vector alive after the return, so the reference, and pointers to
    // entries taken through it, stay valid until the program's static objects are destroyed.
    return table;
}

}  // namespace kohost
