// kohost: a command-line host for the BMP module, built on the reference host.
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "refhost/ref_host.h"
#include "tools/kohost/commands.h"
#include "tools/kohost/image_limit.h"
#include "tools/kohost/session.h"

namespace kohost {
namespace {

constexpr char overview[] =
    "usage: kohost [--module FILE] [--store FILE | --no-store] [--max-pixels N] COMMAND\n"
    "              [ARGS...]\n"
    "\n"
    "Loads the BMP module (by default the one built beside kohost) the way an imaging\n"
    "host does, and sends it requests.\n"
    "\n"
    "options:\n"
    "  --module FILE  the module to load (kobmp.so or kobmp.dll)\n"
    "  --store FILE   where handle settings are kept (default: $KOHOST_STORE, else\n"
    "                 a file in your configuration folder)\n"
    "  --no-store     keep settings in memory for this run only\n"
    "  --max-pixels N refuse pictures of more than N pixels (width x height) before\n"
    "                 anything is allocated for them (default: 178956970; 0: no limit)\n"
    "\n"
    "commands:\n";

// The command list comes from the same table that run searches, so a new command shows up here by
// itself. Names are padded to nine columns; a longer one pushes its summary to the right.
void printOverview(std::FILE* to) {
    std::fputs(overview, to);
    for (const Command& command : commands()) {
        std::fprintf(to, "  %-9s %s\n", command.name, command.summary);
    }
    std::fputs("\n'kohost COMMAND --help' shows a command's options and examples.\n", to);
}

// The module built beside kohost, else the one of the installation kohost is part of.
std::filesystem::path defaultModulePath() {
    const std::filesystem::path beside = refhost::moduleBesideExecutable();
    // With an error_code, exists() does not throw; a path that cannot be examined simply counts as
    // missing.
    std::error_code ignored;
    if (std::filesystem::exists(beside, ignored)) return beside;
    const std::filesystem::path installed =
        (beside.parent_path() / KOHOST_INSTALLED_MODULE).lexically_normal();
    // If neither module exists, the path beside the program is returned all the same, so the
    // result is not proof that the file is there.
    return std::filesystem::exists(installed, ignored) ? installed : beside;
}

}  // namespace

int fail(const std::string& message, int status) {
    std::fprintf(stderr, "kohost: %s\n", message.c_str());
    return status;
}

int usageError(const char* command, const std::string& message) {
    std::fprintf(stderr, "kohost %s: %s\n(see 'kohost %s --help')\n", command, message.c_str(),
                 command);
    return exitUsage;
}

// Reads the global options, which must come before the command name, then hands the remaining
// words to that command. The loop ends at the first word that does not start with '-': in
// "--no-store load a.bmp b.png" it stops at "load", and the command receives "a.bmp" and "b.png".
int run(int argc, char** argv) {
    GlobalOptions options;
    options.module = defaultModulePath();
    options.store = defaultStorePath();
    int i = 1;
    for (; i < argc && argv[i][0] == '-'; ++i) {
        const std::string word = argv[i];
        if (word == "--help" || word == "-h") {
            printOverview(stdout);
            return exitOk;
        }
        if (word == "--no-store") {
            // An empty store stands for settings kept in memory. A later --store fills it again
            // through emplace(), so the last of the two options wins.
            options.store.reset();
        } else if (word == "--max-pixels" && i + 1 < argc) {
            // The ++i consumes the value, so the loop does not take it for an option or for the
            // command name.
            const auto limit = parseImageLimit(argv[++i]);
            if (!limit) {
                std::fprintf(stderr, "kohost: --max-pixels takes a number of pixels (0: no limit)\n");
                return exitUsage;
            }
            options.maxPixels = *limit;
        } else if ((word == "--module" || word == "--store") && i + 1 < argc) {
            (word == "--module" ? options.module : options.store.emplace()) = argv[++i];
        } else {
            std::fprintf(stderr, "kohost: unknown option %s\n\n", word.c_str());
            printOverview(stderr);
            return exitUsage;
        }
    }
    // The limit is applied once all global options are read and before any command runs, so the
    // last --max-pixels counts and no command works without it.
    applyImageLimit(options.maxPixels);
    // Nothing but options was given. That is a usage error, so the overview goes to standard
    // error, whereas --help prints it to standard output and succeeds.
    if (i == argc) {
        printOverview(stderr);
        return exitUsage;
    }
    const std::string name = argv[i];
    const std::vector<std::string> words(argv + i + 1, argv + argc);
    for (const Command& command : commands()) {
        if (name != command.name) continue;
        // A help word anywhere after the command wins before the command parses its words, so
        // "load a.bmp --help" prints help and does not complain about the missing output.
        for (const std::string& word : words) {
            if (word == "--help" || word == "-h") {
                std::fputs(command.help, stdout);
                return exitOk;
            }
        }
        return command.run(options, words);
    }
    std::fprintf(stderr, "kohost: unknown command '%s'\n\n", name.c_str());
    printOverview(stderr);
    return exitUsage;
}

}  // namespace kohost

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    return kohost::run(argc, argv);
}
