// SPDX-License-Identifier: MIT
// Values and lists in the module's shapes: the format description (texts and bytes), a
// handle's option list (integers) and a save reading it (find, read, release), with the
// references each step takes and gives back.
#include <kobmp/kobmp.hpp>
#include "fileutil/format_text.h"
#include "host/host_services.h"
#include "hostcheck/check_context.h"
#include "hostcheck/check_groups.h"
#include "hostcheck/guide_sections.h"
#include "hostcheck/list_building.h"

namespace hostcheck {
namespace {

// Checks a host's typed-value services by playing the module's part: it creates values and lists,
// adds, finds, reads and releases children, and reports to the shared context each refusal or
// wrong answer. checkValues drives it, first with one lone integer, then with the format
// description list, then with an option list that is read back. Each helper reports its own
// failure, so callers look only at a bool or a null to decide whether to go on. A list that was
// created is released even when filling it fails, because the counts of held values are compared
// at the end.
constexpr std::uint32_t missingOption = koOptionEnableRle + 1;

// Words a child for the refusal messages; type 129, id 2 and size 3 give "a value of type 129 (id
// 0x2, size 3, count 1)".
std::string childWords(const ListChild& child) {
    return fileutil::formatText("a value of type %u (id 0x%X, size %u, count 1)", child.type,
                                child.id, child.elementSize);
}

// Adds the child as the module does; false, with the failure told, when a step fails.
bool addChecked(Context& context, koVariant* list, const ListChild& child) {
    // The step that failed decides which service is blamed. After any failure the list still
    // belongs to the caller, who must release it.
    switch (addListChild(list, child)) {
        case AddStep::done: return true;
        case AddStep::create:
            context.refusedGoodRequest(service::createValue, childWords(child));
            break;
        case AddStep::add:
            context.refusedGoodRequest(service::addChild,
                                       "adding " + childWords(child) + " to a list");
            break;
        case AddStep::release:
            context.refusedGoodRequest(service::releaseValue,
                                       "releasing the module's own reference to a value it had "
                                       "added to a list");
            break;
    }
    return false;
}

// Null means there is nothing to use or release, whether the host refused or answered success
// without a value; both are already reported here, so callers just return.
koVariant* createList(Context& context) {
    koVariant* list = nullptr;
    if (!kobmp::host::createList(&list)) {
        context.refusedGoodRequest(service::createValue,
                                   "a list (id 0, type 128, size 0, count 0, no data)");
        return nullptr;
    }
    context.report.check(list != nullptr, section::createValue,
                         "a list was answered non-zero with no value in the record");
    return list;
}

// A refused release is reported but not returned, so callers carry on with their remaining checks.
void releaseChecked(Context& context, koVariant* value, const char* what) {
    if (!kobmp::host::releaseValue(value)) {
        context.refusedGoodRequest(service::releaseValue,
                                   fileutil::formatText("releasing %s", what));
    }
}

// A save reads each option as the module does: find the child, read it, release it.
// False when the host could not answer; `value` holds what was read.
bool readOption(Context& context, koVariant* list, std::uint32_t id, std::int32_t* value) {
    koVariant* child = nullptr;
    const std::string asked = fileutil::formatText("finding id 0x%X in a list that holds it", id);
    if (!kobmp::host::findChild(list, id, &child)) {
        context.refusedGoodRequest(service::findChild, asked);
        return false;
    }
    // Without a child there is nothing to read and no reference to give back, so this returns
    // before both.
    if (!context.report.check(child != nullptr, section::findChild,
                              asked + " was answered non-zero with no child in the record")) {
        return false;
    }
    // The destination sits between two guards that the host must leave alone.
    constexpr std::int32_t guard = 0x5A5A5A5A;
    // The middle slot starts with the guard pattern too, so a host that answers non-zero without
    // writing reads back as 1515870810 (0x5A5A5A5A), not as the expected 1 or 0.
    std::int32_t destination[3] = {guard, guard, guard};
    const bool read = kobmp::host::readInteger(child, &destination[1]);
    // A refused read does not return here: the guards are still compared, and the reference from
    // find child must still be released below.
    if (!read) {
        context.refusedGoodRequest(service::readValue,
                                   "reading an integer child (type 1, size 4, count 1) into 4 "
                                   "bytes");
    }
    // A host that stored the integer as 8 bytes would overwrite destination[2], for example with 0
    // for a small positive value.
    context.report.check(destination[0] == guard && destination[2] == guard, section::readValue,
                         "reading an integer wrote outside its 4-byte destination");
    releaseChecked(context, child, "a child that find child handed out");
    *value = destination[1];
    return read;
}

void checkOptionList(Context& context) {
    koVariant* list = createList(context);
    if (list == nullptr) return;
    // The module builds the list from settings that change later: the host keeps copies.
    std::int32_t settings[2] = {1, 0};
    const ListChild options[2] = {{koOptionForce24bpp, kotype::integer, 4, &settings[0]},
                                  {koOptionEnableRle, kotype::integer, 4, &settings[1]}};
    // The && stops at the first failed add. The reads are then skipped, but the list is still
    // released at the end.
    const bool built =
        addChecked(context, list, options[0]) && addChecked(context, list, options[1]);
    // A host that kept the pointer instead of copying would now read 77 where 1 was stored, and 78
    // where 0 was.
    settings[0] = 77;
    settings[1] = 78;
    std::int32_t value = 0;
    if (built && readOption(context, list, koOptionForce24bpp, &value)) {
        context.report.check(value == 1, section::createValue,
                             value == 77
                                 ? std::string("an integer reads back as the data's later "
                                               "contents: create value must copy the data")
                                 : fileutil::formatText("an integer created as 1 reads back "
                                                        "as %d",
                                                        value));
        // A second save reads the same list again after the first released its child.
        std::int32_t again = 0;
        // If find child handed out the list's own reference without taking another, the release in
        // the first read would have given up the child while the list still points to it.
        if (readOption(context, list, koOptionForce24bpp, &again)) {
            context.report.check(
                again == 1, section::values,
                fileutil::formatText("after the module released the reference that find child "
                                     "gave it, the list's child reads back as %d: a list holds "
                                     "its children by references of its own",
                                     again));
        }
        std::int32_t off = -1;
        if (readOption(context, list, koOptionEnableRle, &off)) {
            context.report.check(
                off == 0, section::readValue,
                fileutil::formatText("an integer created as 0 reads back as %d", off));
        }
        koVariant* none = nullptr;
        // The id is one past the run-length option's, and the list holds only the two options
        // added above.
        const bool found = kobmp::host::findChild(list, missingOption, &none);
        context.report.check(!found, section::findChild,
                             fileutil::formatText("finding id 0x%X, which the list does not hold, "
                                                  "was answered non-zero: answer 0 when there is "
                                                  "none",
                                                  missingOption));
        // A host that wrongly finds something may also have handed out a reference, which has to
        // go back or it would count as still held later.
        if (found && none != nullptr) kobmp::host::releaseValue(none);
    }
    releaseChecked(context, list, "an option list");
}

void checkDescription(Context& context) {
    koVariant* list = createList(context);
    if (list == nullptr) return;
    // Stops at the first child that fails, since addChecked has reported it; the partly filled
    // list is released all the same.
    for (const ListChild& child : descriptionChildren) {
        if (!addChecked(context, list, child)) break;
    }
    releaseChecked(context, list, "the description list");
}

}  // namespace

void checkValues(Context& context) {
    // Both counts start before the first value is created: lone closes after the single integer,
    // everything after the lists as well.
    HeldCheck everything(context, Held::values);
    HeldCheck lone(context, Held::values);
    const std::int32_t one = 1;
    koVariant* integer = nullptr;
    if (!kobmp::host::createValue(&integer, koOptionForce24bpp, kotype::integer, 4, 1, &one)) {
        context.refusedGoodRequest(service::createValue, "an integer (type 1, size 4, count 1)");
        // Without one plain integer the other value services have nothing to work on, so they are
        // recorded as not checked instead of as failed.
        context.report.notChecked(
            "add child, find child, read value and release value: the host made no value to try "
            "them on");
        return;
    }
    if (!context.report.check(integer != nullptr, section::createValue,
                              "an integer was answered non-zero with no value in the record")) {
        return;
    }
    releaseChecked(context, integer, "an integer");
    // Finished before any list exists, so a difference here can only come from the one create and
    // release. The list checks below run whatever the result.
    const bool loneGone =
        lone.finish(section::releaseValue,
                    "creating an integer (0x10040003) and releasing it once (0x10040001)");
    checkDescription(context);
    checkOptionList(context);
    // A leak of each lone value is told once, above.
    if (loneGone) {
        // This count spans the lone integer too, so after a failed lone check it would report the
        // same leak again.
        everything.finish(section::values,
                          "building the format description and an option list, reading the "
                          "options back and releasing every reference as the module does");
    }
}

}  // namespace hostcheck
