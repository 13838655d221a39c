// SPDX-License-Identifier: MIT
#include <cstdio>
#include <optional>

#include "tools/kohost/base/command_line.h"
#include "tools/kohost/base/json_text.h"
#include "tools/kohost/base/standard_streams.h"
#include "tools/kohost/base/terminal_text.h"
#include "tools/kohost/commands/command.h"
#include "tools/kohost/conversion/colour_profile.h"
#include "tools/kohost/conversion/file_io.h"
#include "tools/kohost/conversion/standard_input.h"
#include "tools/kohost/formats/bmp_header.h"
#include "tools/kohost/formats/bmp_kind.h"
#include "tools/kohost/formats/picture_file.h"
#include "tools/kohost/formats/picture_type.h"
#include "tools/kohost/formats/refusal_note.h"
#include "tools/kohost/session/bmp_refusal.h"
#include "tools/kohost/session/bmp_requests.h"
#include "tools/kohost/session/pixel_formats.h"
#include "tools/kohost/session/session.h"

namespace kohost {
namespace {

// What 'info' found out about one file; printed as text or as JSON.
struct FileReport {
    std::string name;
    std::string readError;  // the file could not be read; nothing else is known
    std::size_t bytes = 0;
    std::string
        type;  // "BMP", "PNG", "JPEG", "GIF", "TIFF", or empty when the bytes are no known type
    std::vector<InfoRow> header;  // the header fields as stored (bc... for an OS/2 1.x one)
    std::vector<InfoRow> kind;    // what inspect says of a BMP file's kind
    // A picture of another type: what its file states, read by its library, and the
    // name of its profile; or why it cannot be converted.
    std::optional<PictureDescription> description;
    std::string profileName;
    std::string pictureRefusal;
    bool askedModule = false;
    bool loaded = false;
    PictureShape image;  // what a load would give
    std::int32_t errorCode = 0;
    std::string errorMessage;
    std::string refusal;  // the module's message, and how to allow more when it helps
    std::string note;     // what the file is, when the module refuses it by design or
                          // kohost does not read its type
};

std::string displayName(const std::string& name) { return name == "-" ? "standard input" : name; }

FileReport examine(const Session& session, const std::string& name) {
    FileReport report;
    report.name = name;
    std::vector<std::uint8_t> file;
    const std::filesystem::path path = pathFromText(name);
    const StreamBoundsBy bounds(session);
    if (!(isStandardStream(path) ? readStandardInput(&file, &report.readError)
                                 : readFile(path, &file, &report.readError))) {
        return report;
    }
    report.bytes = file.size();
    headerForDib(session, path, &file);
    // Other picture types by their content, with the size their decoder reports, as a
    // conversion is charged for it; the read ends there, allocating nothing for it.
    const std::optional<PictureType> picture = typeByContent(file);
    if (picture && *picture != PictureType::bmp) {
        report.type = typeName(*picture);
        PictureDescription description;
        // Refused as convert refuses it: a header its library cannot read, or a size
        // past the limits.
        if (!describePicture(*picture, file, &description, &report.pictureRefusal) ||
            !picture::dimensionsAllowed(description.width, description.height,
                                        &report.pictureRefusal)) {
            return report;
        }
        if (!description.iccProfile.empty()) {
            const ProfileFacts facts = profileFacts(description.iccProfile);
            report.profileName =
                facts.space == ProfileSpace::unreadable ? "unreadable" : facts.name;
        }
        report.description = std::move(description);
        return report;
    }
    // A type kohost does not read is named, not decoded as BMP header fields.
    if (const std::string other = otherTypeName(file); !other.empty()) {
        report.type = other;
        report.note = notReadable("it", other);
        return report;
    }
    report.header = storedFieldRows(file);
    if (!report.header.empty() && typeByContent(file) == PictureType::bmp) report.type = "BMP";
    report.askedModule = true;
    // The kind from the module's inspect, which fills its answer for files it reads and
    // for kinds it refuses; asked before the probe, whose error is the one that stands.
    const BmpInspection inspection = inspectFile(session, file);
    if (inspection.passed || inspection.kindRefused())
        report.kind = kindRows(inspection.info, file);
    // Found without decoding: info allocates no picture.
    report.loaded = probeBmp(session, file, inspection, 0, &report.image);
    if (!report.loaded) {
        const refhost::HostError error = session.host().currentError();
        report.errorCode = error.code;
        report.errorMessage = error.narrowMessage;
        report.refusal = bmpRefusal(session, inspection);
        report.note = refusalNote(file, statedHeaders(session, file));
    }
    return report;
}

void printRows(const std::vector<InfoRow>& rows) {
    for (const InfoRow& row : rows) {
        std::printf("  %-16s %s\n", row.label, terminalText(row.text).c_str());
    }
}

JsonObject rowsJson(const std::vector<InfoRow>& rows) {
    JsonObject json;
    for (const InfoRow& row : rows) {
        row.isNumber ? json.number(row.jsonKey, row.number) : json.text(row.jsonKey, row.text);
    }
    return json;
}

// An orientation of 1 can mean that the file says so or that it says nothing, and the source tells
// which: empty gives "1 (none stated)". With orientation 6 and the source "EXIF" the text begins
// "6 (EXIF; converted upright".
std::string orientationText(const PictureDescription& d) {
    if (d.orientation == 1) return d.orientationSource.empty() ? "1 (none stated)" : "1 (upright)";
    return std::to_string(d.orientation) + " (" + d.orientationSource +
           "; converted upright unless --keep-orientation)";
}

void printPicture(const FileReport& r) {
    if (!r.description) {
        std::printf("  type             %s\n  refused          %s\n", r.type.c_str(),
                    terminalText(r.pictureRefusal).c_str());
        return;
    }
    const PictureDescription& d = *r.description;
    std::printf(
        "  type             %s, %u x %u pixels (not a BMP file: kohost converts it, the module "
        "is not asked)\n",
        r.type.c_str(), d.width, d.height);
    std::printf("  bit depth        %d\n", d.bitDepth);
    std::printf("  colour type      %s\n", d.colorType.c_str());
    std::printf("  frames           %d\n", d.frameCount);
    std::printf("  orientation      %s\n", orientationText(d).c_str());
    if (d.xPelsPerMeter > 0 || d.yPelsPerMeter > 0) {
        std::printf("  resolution       %d x %d pixels per metre\n", d.xPelsPerMeter,
                    d.yPelsPerMeter);
    } else {
        std::printf("  resolution       none stated\n");
    }
    std::printf("  profile          %s\n",
                r.profileName.empty() ? "none" : terminalText(r.profileName).c_str());
}

void printText(const FileReport& r) {
    std::printf("%s: %zu bytes\n", terminalText(displayName(r.name)).c_str(), r.bytes);
    if (!r.askedModule && !r.note.empty()) {
        std::printf("  type             %s\n  note             %s\n", r.type.c_str(),
                    terminalText(r.note).c_str());
        return;
    }
    if (!r.askedModule) {
        printPicture(r);
        return;
    }
    printRows(r.header);
    printRows(r.kind);
    if (r.loaded) {
        std::printf("  module           loads it as %d x %d %s, %d x %d pixels per metre\n",
                    r.image.width, r.image.height, formatName(r.image.format).c_str(),
                    r.image.xResolution, r.image.yResolution);
        return;
    }
    std::printf("  module           refuses it: %s\n", terminalText(r.refusal).c_str());
    if (!r.note.empty()) std::printf("  note             %s\n", terminalText(r.note).c_str());
}

void pictureJson(const FileReport& r, JsonObject* json) {
    if (!r.description) {
        json->text("refused", r.pictureRefusal);
        return;
    }
    const PictureDescription& d = *r.description;
    json->number("width", d.width)
        .number("height", d.height)
        .number("bitDepth", d.bitDepth)
        .text("colourType", d.colorType)
        .number("frames", d.frameCount)
        .number("orientation", d.orientation)
        .number("xPelsPerMeter", d.xPelsPerMeter)
        .number("yPelsPerMeter", d.yPelsPerMeter);
    if (!r.profileName.empty()) json->text("profile", r.profileName);
}

void printJson(const FileReport& r) {
    JsonObject json;
    json.text("file", r.name);
    if (!r.readError.empty()) {
        std::printf("%s\n", json.text("error", r.readError).str().c_str());
        return;
    }
    json.number("bytes", static_cast<std::int64_t>(r.bytes));
    if (r.type.empty()) {
        json.text("type", "unknown");
    } else {
        json.text("type", r.type);
    }
    if (!r.askedModule && r.note.empty()) pictureJson(r, &json);
    if (!r.header.empty()) json.object("header", rowsJson(r.header));
    if (!r.kind.empty()) json.object("kind", rowsJson(r.kind));
    if (r.askedModule) {
        JsonObject module;
        module.boolean("loads", r.loaded);
        if (r.loaded) {
            module.number("width", r.image.width)
                .number("height", r.image.height)
                .text("format", formatName(r.image.format))
                .number("xPelsPerMeter", r.image.xResolution)
                .number("yPelsPerMeter", r.image.yResolution);
        } else {
            module.number("error", r.errorCode).text("message", r.errorMessage);
        }
        json.object("module", module);
    }
    if (!r.note.empty()) json.text("note", r.note);
    std::printf("%s\n", json.str().c_str());
}

constexpr Option infoOptions[] = {
    {"json", 0, nullptr,
     "JSON Lines: one JSON object per file, each on a line of its own: \"file\", \"bytes\", "
     "\"type\", \"header\" (the "
     "fields above), \"kind\" (what the module's inspect says: \"header\", \"rowOrder\", "
     "\"depth\", \"coding\", \"masks\", \"paletteLength\", \"alpha\", \"profile\", "
     "\"pixelDataBytes\"), \"module\" (\"loads\", then the size, \"format\" and resolution, or "
     "\"error\" and \"message\"), \"note\"; for another type \"width\", \"height\", "
     "\"bitDepth\", \"colourType\", \"frames\", \"orientation\", \"xPelsPerMeter\", "
     "\"yPelsPerMeter\" and \"profile\" (its name, when it has one), or \"refused\" "
     "(why kohost cannot convert it); for a file that cannot be read, \"error\". Text is "
     "UTF-8; a byte of a name that is not UTF-8 is written as \\udcXX, XX its value in hex "
     "(as Python's os.fsencode gives it back), which no UTF-8 name holds"},
};

constexpr char about[] =
    "usage: kohost info FILE... [--json]\n"
    "\n"
    "Prints the header fields of each file, its kind as the module's inspect reads it\n"
    "(header, row order, coding, masks, palette, alpha, colour profile, pixel data),\n"
    "and the result of loading it through the module: the picture's size and natural\n"
    "format, or the module's error message, with a note for a kind of file that the\n"
    "module does not read (a JPEG or PNG inside a BMP, say). An OS/2 bitmap's 12-byte\n"
    "header is shown as its own fields (bc...).\n"
    "A PNG, JPEG, GIF or TIFF file is shown as its library reads its header: its\n"
    "size, bit depth, colour type, frames, orientation, resolution and colour\n"
    "profile, or why kohost cannot convert it. '-' reads standard input.\n"
    "Exits with 1 when any of the files is refused or cannot be read.\n";

constexpr char examples[] =
    "examples:\n"
    "  kohost info picture.bmp\n"
    "  kohost info --json *.bmp\n";

// One bad file does not stop the others: the loop runs through all the names, and the status is
// settled at the end. Only a missing name or a module that does not load returns before it.
int run(const GlobalOptions& options, const Arguments& arguments) {
    if (arguments.positional().empty()) return usageError("info", "name at least one FILE");
    const bool json = arguments.flag("json");
    std::string error;
    // Opened without a settings store, since nothing here saves a picture or reads settings.
    auto session = Session::open(options.module, std::nullopt, &error);
    if (!session) return fail(error);
    bool allLoaded = true;
    for (const std::string& name : arguments.positional()) {
        const FileReport report = examine(*session, name);
        // The status fail returns is dropped on purpose, as the loop must go on. With --json the
        // error is thus reported here and also in the file's object; without it, this message is
        // all the file gets.
        if (!report.readError.empty()) fail(displayName(name) + ": " + report.readError);
        if (json) {
            printJson(report);
        } else if (report.readError.empty()) {
            printText(report);
        }
        // A type kohost reads counts as known; one it does not read, as refused.
        const bool known = report.loaded || (!report.askedModule && report.note.empty() &&
                                             report.description.has_value());
        // Once false it stays false. With a BMP that loads, a PNG that is described and a GIF past
        // the size limit, it goes true, true, false, and the command returns exitFailed whatever
        // files follow.
        allLoaded = allLoaded && report.readError.empty() && known;
    }
    return allLoaded ? exitOk : exitFailed;
}

}  // namespace

const Command infoCommand{
    .name = "info",
    .summary = "show a BMP file's header and what the module makes of it",
    .about = about,
    .options = infoOptions,
    .examples = examples,
    .run = run,
};

}  // namespace kohost
