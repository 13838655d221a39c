// SPDX-License-Identifier: MIT
// kohost: a command-line host for the BMP module, built on the reference host.
#include <clocale>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include <kobmp/refhost.h>
#include "fileutil/atomic_file.h"
#include "fileutil/file_lock.h"
#include "tools/kohost/base/command_line.h"
#include "tools/kohost/base/terminal_text.h"
#include "tools/kohost/commands/trace.h"
#include "tools/kohost/entry/command_table.h"
#include "tools/kohost/entry/version.h"
#include "tools/kohost/limits/image_limit.h"
#include "tools/kohost/session/bmp_requests.h"
#include "tools/kohost/session/settings_store.h"

namespace kohost {
namespace {

// Turns the command line into the run of one command and an exit code. main prepares the process,
// then run reads the global options up to the first word that does not begin with '-', takes that
// word as the command's name and hands the rest to runCommand. Module, store, quiet and the pixel
// limit travel in GlobalOptions, while the trace and the classic requests are switched on by calls
// as their options are read. Exceptions that leave run are caught in main and end in fail.
constexpr char overview[] =
    "usage: kohost [--module FILE] [--store FILE | --no-store] [--max-pixels N]\n"
    "              [--classic-load] [--trace[=FILE]] COMMAND [ARGS...]\n"
    "\n"
    "Loads the BMP module (by default the one built beside kohost) the way an imaging\n"
    "host does, and sends it requests.\n"
    "\n"
    "options:\n"
    "  --module FILE  the module to load (kobmp.so or kobmp.dll)\n"
#ifdef _WIN32
    "  --store FILE   where handle settings are kept (default: %KOHOST_STORE%, else\n"
    "                 %APPDATA%\\kohost\\settings.txt); a link is followed, and kept\n"
#else
    "  --store FILE   where handle settings are kept (default: $KOHOST_STORE, else\n"
    "                 kohost/settings.txt in $XDG_CONFIG_HOME or ~/.config); a link\n"
    "                 is followed, and kept\n"
#endif
    "  --no-store     keep settings in memory for this run only\n"
    "  --quiet        print errors only (info, describe and settings show still print\n"
    "                 what they are asked for); may also follow the command\n"
    "  --version      print kohost's version and the module's\n"
    "  --max-pixels N refuse pictures of more than N pixels (width x height) before\n"
    "                 anything is allocated for them (default: 178956970; 0: no limit)\n"
    "  --classic-load load BMP files with the module's classic request, as a host that\n"
    "                 knows only that one does: no top-down rows, bit fields, OS/2\n"
    "                 headers or 2- and 64-bit files (default: the load of every kind)\n"
    "  --trace[=FILE] log every call the module makes to the host (ko_call), with its\n"
    "                 record and result, and write the log at the end to standard\n"
    "                 error or to FILE; it keeps the last 100000 calls. FILE is\n"
    "                 written as outputs are: a new file, or one the command's --force\n"
    "                 replaces, never a file the command reads or writes\n"
    "\n"
    "commands:\n";

// The caller picks the stream: stdout when --help asked for the text, stderr when it follows a
// usage error.
void printOverview(std::FILE* to) {
    std::fputs(overview, to);
    for (const Command* command : commands()) {
        // Names are padded to nine columns; a longer one would push its summary out of line.
        std::fprintf(to, "  %-9s %s\n", command->name, command->summary);
    }
    std::fputs("\n'kohost COMMAND --help' shows a command's options and examples.\n", to);
}

void printNote(const std::string& note) {
    std::fprintf(stderr, "kohost: note: %s\n", terminalText(note).c_str());
}

// The module built beside kohost, else the one of the installation kohost is part of.
std::filesystem::path defaultModulePath() {
    const std::filesystem::path beside = refhost::moduleBesideExecutable();
    std::error_code ignored;
    // With an error code passed, a check that fails counts as "not there" instead of throwing.
    if (std::filesystem::exists(beside, ignored)) return beside;
    const std::filesystem::path installed =
        (beside.parent_path() / KOHOST_INSTALLED_MODULE).lexically_normal();
    // When neither file exists, the path beside kohost is returned all the same, so a result from
    // here is no proof that there is a module.
    return std::filesystem::exists(installed, ignored) ? installed : beside;
}

}  // namespace

int run(const std::vector<std::string>& argv) {
    const int argc = static_cast<int>(argv.size());
    GlobalOptions options;
    // Defaults go in before the loop, so an option simply overwrites them and the last one given
    // counts.
    options.module = defaultModulePath();
    options.store = defaultStorePath();
    bool version = false;  // printed once --module, wherever given, is known
    int i = 0;
    // Reading starts at 0, as argv holds no program name here. The loop leaves i at the command's
    // name, which the code below relies on: for '--quiet info a.bmp' it stops at 1, and words
    // becomes just 'a.bmp'.
    for (; i < argc && !argv[i].empty() && argv[i][0] == '-'; ++i) {
        const std::string word = argv[i];
        if (word == "--help" || word == "-h") {
            printOverview(stdout);
            return exitOk;
        }
        // A true result means the word was taken as a trace option, so the tests below must not
        // see it.
        if (startTrace(word)) continue;
        if (word == "--no-store") {
            // A later --store fills this again, so the last of the two options decides.
            options.store.reset();
        } else if (word == "--quiet") {
            options.quiet = true;
        } else if (word == "--classic-load") {
            useClassicRequests(true);
        } else if (word == "--version") {
            version = true;
        } else if (word == "--max-pixels" && i + 1 < argc) {
            // The ++i consumes the value, and the loop's own step then moves past it. Given as the
            // last word, --max-pixels has no value to take and ends up in the unknown option
            // branch.
            const auto limit = parseImageLimit(argv[++i]);
            // Tests whether there is a value, not what it is, so a limit of 0 gets through.
            if (!limit) {
                std::fprintf(stderr,
                             "kohost: --max-pixels takes a number of pixels (0: no limit)\n");
                return exitUsage;
            }
            options.maxPixels = *limit;
        } else if ((word == "--module" || word == "--store") && i + 1 < argc) {
            (word == "--module" ? options.module : options.store.emplace()) =
                pathFromText(argv[++i]);
        } else {
            std::fprintf(stderr, "kohost: unknown option %s\n\n", terminalText(word).c_str());
            printOverview(stderr);
            return exitUsage;
        }
    }
    // Comes before the command's name is looked at: '--version info' prints the versions and does
    // not run info.
    if (version) return printVersion(options);
    // Applied once, after all global options are read and before a command can load a picture.
    applyImageLimit(options.maxPixels);
    if (i == argc) {
        printOverview(stderr);
        return exitUsage;
    }
    const std::string name = argv[i];
    std::vector<std::string> words;
    // Since --quiet is taken out here, runCommand does not see it and no command has to declare it
    // to keep it from being refused as unknown.
    for (int k = i + 1; k < argc; ++k) {
        // --quiet is kohost's, wherever it is given.
        if (argv[k] == "--quiet") {
            options.quiet = true;
        } else {
            words.push_back(argv[k]);
        }
    }
    // A lock left by a process that is gone is taken over with a word.
    if (!options.quiet) fileutil::setLockNoteHandler(printNote);
    for (const Command* command : commands()) {
        // The command runs first, as the argument of finishTrace, which therefore gets its exit
        // code after the last call to be logged; what finishTrace returns becomes kohost's exit
        // code.
        if (name == command->name) return finishTrace(runCommand(*command, options, words));
    }
    std::fprintf(stderr, "kohost: unknown command '%s'\n\n", terminalText(name).c_str());
    printOverview(stderr);
    return exitUsage;
}

}  // namespace kohost

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    // kohost's temporaries say whose they are, so that its sweeps take only its own.
    fileutil::setTemporaryTag("kohost");
    // Commands catch what they can per file; nothing may end kohost with an abort.
    try {
#ifdef _WIN32
        // Messages carry file names as UTF-8; let the console show them so.
        SetConsoleOutputCP(CP_UTF8);
#endif
        // The arguments are read inside the try as well, so an exception there also ends in a
        // message.
        return kohost::run(kohost::commandLineArguments(argc, argv));
    } catch (const std::bad_alloc&) {
        // std::bad_alloc derives from std::exception, so its handler has to stand before the
        // general one to give this wording.
        return kohost::fail("out of memory");
    } catch (const std::exception& failure) {
        return kohost::fail(failure.what());
    } catch (...) {
        return kohost::fail("failed with an unexpected error");
    }
}
