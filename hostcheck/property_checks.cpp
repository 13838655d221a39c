// SPDX-License-Identifier: MIT
// The property store: the reads of handle creation (31 characters), the writes of
// save-settings, and round trips of long texts, long names and text beyond ASCII, all
// under names that begin with kobmp-hostcheck/.
#include <algorithm>
#include <vector>

#include <kobmp/kobmp.hpp>
#include "fileutil/format_text.h"
#include "fileutil/text_convert.h"
#include "host/host_services.h"
#include "hostcheck/check_context.h"
#include "hostcheck/check_groups.h"
#include "hostcheck/guide_sections.h"

namespace hostcheck {
namespace {

// Stores texts in the host's property store and reads them back, reporting what is lost, cut or
// written out of bounds. checkProperties() first reads a name that was never stored, then stores a
// short text, and goes on to long values, long names and text beyond ASCII only while the basic
// round trip works. Every read goes through readBack(), which records what the host did, and
// readWithin(), which judges the bounds before a caller looks at the text. The names written stay
// in the store afterwards.
constexpr wchar_t prefix[] = L"kobmp-hostcheck/";
constexpr std::int32_t creationCapacity = 31;  // what handle creation gives a read
// With its terminator, an answer in creationCapacity holds at most 30 characters, so none of these
// lengths fits whole into the short read that checkLongValues() makes.
constexpr std::size_t longValueLengths[] = {31, 32, 255, 256, 1023, 1024, 4000};
constexpr std::size_t longNameLength = 1100;

// What one read did. The text stays empty unless the read was both answered and terminated within
// the capacity.
struct ReadBack {
    bool answered = false;
    bool overran = false;
    bool terminated = false;
    std::wstring text;
};

// Reads with `capacity` characters and watches what lies past them.
ReadBack readBack(const std::wstring& name, std::int32_t capacity) {
    constexpr wchar_t untouched = L'#';
    // Eight guard characters follow the capacity that the host is told of. None of the texts
    // stored here contains '#', so a guard that changed shows a write past the end, and an
    // untouched buffer holds no terminator.
    std::vector<wchar_t> buffer(static_cast<std::size_t>(capacity) + 8, untouched);
    ReadBack read;
    read.answered = kobmp::host::readProperty(name.c_str(), buffer.data(), capacity);
    for (std::size_t i = static_cast<std::size_t>(capacity); i < buffer.size(); ++i) {
        read.overran = read.overran || buffer[i] != untouched;
    }
    for (std::int32_t i = 0; i < capacity && !read.terminated; ++i) {
        read.terminated = buffer[static_cast<std::size_t>(i)] == L'\0';
    }
    // The buffer is taken as a C string only once a terminator is known to lie within the
    // capacity; without one, the copy could run past the vector's end.
    if (read.answered && read.terminated) read.text = buffer.data();
    return read;
}

std::string utf8(const std::wstring& text) { return fileutil::toUtf8(text); }

// Reads within the capacity: nothing past it written, and an answer terminated in it.
bool readWithin(Context& context, const ReadBack& read, const std::wstring& name,
                std::int32_t capacity) {
    const std::string asked = fileutil::formatText("reading '%s' with a capacity of %d characters",
                                                   utf8(name).c_str(), capacity);
    // The second check is made only when the first holds, so one bad read gives one deviation at
    // most.
    return context.report.check(!read.overran, section::readProperty,
                                asked + " wrote past the capacity") &&
           context.report.check(!read.answered || read.terminated, section::readProperty,
                                asked + " was answered with no terminator within the capacity");
}

// A text that differs from every other length's.
std::wstring textOfLength(std::size_t length) {
    constexpr wchar_t digits[] = L"0123456789abcdefghijklmnopqrstuvwxyz";
    std::wstring text(length, L' ');
    // The starting digit moves with the length: 31 characters begin with 'v', 32 with 'w'. The 36
    // is the number of digits without the array's terminator.
    for (std::size_t i = 0; i < length; ++i) text[i] = digits[(i + length) % 36];
    return text;
}

bool store(Context& context, const std::wstring& name, const std::wstring& text) {
    if (kobmp::host::writeProperty(name.c_str(), text.c_str())) return true;
    context.refusedGoodRequest(service::writeProperty,
                               fileutil::formatText("storing a text of %zu characters under '%s'",
                                                    text.size(), utf8(name).c_str()));
    return false;
}

// Stores the text and reads it back whole; false once the store failed.
bool roundTrip(Context& context, const std::wstring& name, const std::wstring& text,
               const char* what) {
    if (!store(context, name, text)) return false;
    // Room for the text and its terminator, but never less than handle creation gives: '1' is read
    // with 31 characters, a text of 4000 with 4001.
    const auto capacity = std::max(creationCapacity, static_cast<std::int32_t>(text.size() + 1));
    const ReadBack read = readBack(name, capacity);
    // Still true, because the store itself worked; the fault is already in the report, where
    // checkLongValues() sees it by the number of deviations.
    if (!readWithin(context, read, name, capacity)) return true;
    if (!read.answered) {
        context.refusedGoodRequest(service::readProperty,
                                   "reading back '" + utf8(name) + "' just stored");
        return false;
    }
    std::string how = std::string("'").append(utf8(read.text)).append("'");
    // A long text is described instead of quoted. If 255 characters were stored and the first 30
    // came back, this says "30 characters, the text's beginning".
    if (text.size() > 40) {
        how = fileutil::formatText(
            "%zu characters%s", read.text.size(),
            text.compare(0, read.text.size(), read.text) == 0 ? ", the text's beginning" : "");
    }
    context.report.check(read.text == text, section::writeProperty,
                         fileutil::formatText("%s stored under a name of %zu characters reads "
                                              "back (capacity %d) as %s: the store must keep "
                                              "the whole text under the whole name",
                                              what, name.size(), capacity, how.c_str()));
    return true;
}

void checkLongValues(Context& context) {
    for (const std::size_t length : longValueLengths) {
        const std::wstring name = prefix + std::wstring(L"long/") + std::to_wstring(length);
        const std::wstring text = textOfLength(length);
        // roundTrip() also returns true when the text came back wrong, so only a change in this
        // number shows that it did.
        const int before = context.report.deviations();
        const std::string what = fileutil::formatText("a text of %zu characters", length);
        if (!roundTrip(context, name, text, what.c_str())) return;
        // A store that cuts texts cuts the longer ones too: told once.
        if (context.report.deviations() != before) return;
        const ReadBack read = readBack(name, creationCapacity);
        if (!readWithin(context, read, name, creationCapacity)) return;
        // Answering zero is accepted for a text that does not fit; an answer that is given must be
        // the beginning of the text.
        context.report.check(
            !read.answered || text.compare(0, read.text.size(), read.text) == 0,
            section::readProperty,
            fileutil::formatText("%s read with a capacity of %d characters "
                                 "came back as '%s', not its beginning",
                                 what.c_str(), creationCapacity, utf8(read.text).c_str()));
    }
}

// Two long names that differ only at their ends: a store that cuts names joins them.
void checkLongNames(Context& context) {
    // The base has 16 + 10 + 1100 = 1126 characters, and both endings go on with "/bmp/". A store
    // that keeps 1131 characters or fewer therefore sees one name where there are two.
    const std::wstring base =
        prefix + std::wstring(L"long-name/") + std::wstring(longNameLength, L'n');
    const std::wstring first = base + L"/bmp/force24bpp";
    const std::wstring second = base + L"/bmp/enablerle";
    // The order matters: if the names are joined, the second store overwrites the first, and the
    // first name reads back '0'.
    if (!store(context, first, L"1") || !store(context, second, L"0")) return;
    const ReadBack read = readBack(first, creationCapacity);
    if (!readWithin(context, read, first, creationCapacity)) return;
    context.report.check(
        read.answered && read.text == L"1", section::writeProperty,
        fileutil::formatText("'1' stored under a name of %zu characters and '0' under one that "
                             "differs only after character %zu read back as '%s'%s: the store "
                             "must keep whole names (a handle's path may be long)",
                             first.size(), base.size(), utf8(read.text).c_str(),
                             read.answered ? "" : " (not found)"));
}

}  // namespace

void checkProperties(Context& context) {
    const std::wstring missing = prefix + std::wstring(L"never-stored/bmp/force24bpp");
    // Read before anything is stored. The answer is judged further down, once a store has worked;
    // only the bounds are checked at once.
    const ReadBack absent = readBack(missing, creationCapacity);
    readWithin(context, absent, missing, creationCapacity);
    const std::wstring name = prefix + std::wstring(L"default/bmp/force24bpp");
    if (!store(context, name, L"0")) {
        // Nothing stored, so a read can only show whether it is served.
        if (!absent.answered) {
            plantError(context.mark());
            // A store was attempted since the first read, so the read is repeated to come directly
            // before the question whether it is served.
            readBack(missing, creationCapacity);
            if (context.unservedIfUnknown(service::readProperty)) return;
        }
        context.report.notChecked("read property: nothing could be stored to read back");
        return;
    }
    context.report.check(!absent.answered, section::readProperty,
                         "reading '" + utf8(missing) +
                             "', which was never stored, was answered non-zero: answer 0 when "
                             "there is no such property");
    // The name already holds '0', so a store that keeps the first text written under a name reads
    // back the wrong one here.
    if (!roundTrip(context, name, L"1", "'1', stored over '0',")) return;
    checkLongValues(context);
    checkLongNames(context);
    // The escapes keep these characters the same whatever encoding the compiler assumes for the
    // source.
    roundTrip(context, prefix + std::wstring(L"caf\u00e9/\u65e5\u672c/bmp/enablerle"),
              L"\u00e9\u65e5 1", "a text beyond ASCII, under a name beyond ASCII,");
}

}  // namespace hostcheck
