// SPDX-License-Identifier: MIT
#include "engine/convert_options.h"

#include "tools/kohost/limits/image_limit.h"

namespace koconvert {

namespace {

// Holds each flag that optionsFromRecord reads; a new one must be added here too, or records that
// set it are refused.
constexpr std::uint32_t knownFlags = KOCONVERT_RLE | KOCONVERT_FORCE24 | KOCONVERT_PALETTE_ALPHA |
                                     KOCONVERT_KEEP_ORIENTATION | KOCONVERT_KEEP_VALUES |
                                     KOCONVERT_FORCE | KOCONVERT_SKIP_EXISTING | KOCONVERT_NO_SYNC |
                                     KOCONVERT_FOLDER_LATER;

}  // namespace

// Fields are written as they are checked, so after false `options` may be half filled: a bad
// quality is found when the flags and type are already stored.
bool optionsFromRecord(const koConvertOptions* record, kohost::ConvertOptions* options,
                       std::uint64_t* maxPixels, std::string* error) {
    *maxPixels = kohost::defaultImageLimit;
    if (record == nullptr) return true;
    // A larger record is a later version's: its first fields are these.
    if (record->size < sizeof(koConvertOptions)) {
        *error = "koConvertOptions.size must be sizeof(koConvertOptions)";
        return false;
    }
    if ((record->flags & ~knownFlags) != 0) {
        *error = "koConvertOptions.flags holds unknown flags";
        return false;
    }
    const auto flag = [&](std::uint32_t bit) { return (record->flags & bit) != 0; };
    options->save.enableRle = flag(KOCONVERT_RLE);
    options->save.force24 = flag(KOCONVERT_FORCE24);
    options->paletteAlpha = flag(KOCONVERT_PALETTE_ALPHA);
    options->carry.keepOrientation = flag(KOCONVERT_KEEP_ORIENTATION);
    options->carry.keepValues = flag(KOCONVERT_KEEP_VALUES);
    options->replace = flag(KOCONVERT_FORCE);
    options->skipExisting = flag(KOCONVERT_SKIP_EXISTING);
    // Set only when the flag is there, so that without it the default of kohost::ConvertOptions
    // stands; the same goes for the folder sync.
    if (flag(KOCONVERT_NO_SYNC)) options->durability = fileutil::Durability::unsynced;
    if (flag(KOCONVERT_FOLDER_LATER)) options->folderSync = fileutil::FolderSync::later;
    if (record->type != nullptr) {
        options->outputType = kohost::outputTypeByName(record->type);
        if (!options->outputType) {
            *error = std::string("type ") + record->type + ": unknown type; use one of " +
                     kohost::outputTypeNames();
            return false;
        }
    }
    // 0 means not given and leaves write.quality alone; other values must lie in 1 to 100, so 101
    // is refused.
    if (record->quality != 0) {
        if (record->quality < 1 || record->quality > 100) {
            *error = "the JPEG quality goes from 1 to 100";
            return false;
        }
        options->write.quality = record->quality;
    }
    if (record->frame < 0) {
        *error = "the frame number goes from 1";
        return false;
    }
    // Records count frames from 1, kohost from 0: frame 3 becomes 2, while 0 (not given) and 1
    // both become 0, the first frame.
    options->frame = record->frame > 0 ? record->frame - 1 : 0;
    // The default value keeps the limit set at the top; KOCONVERT_NO_PIXEL_LIMIT becomes 0, which
    // withPixelLimit takes as none.
    if (record->max_pixels != KOCONVERT_DEFAULT_MAX_PIXELS) {
        *maxPixels = record->max_pixels == KOCONVERT_NO_PIXEL_LIMIT ? 0 : record->max_pixels;
    }
    return true;
}

}  // namespace koconvert
