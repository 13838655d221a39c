// SPDX-License-Identifier: MIT
#include "hostcheck/list_building.h"

#include <kobmp/kobmp.hpp>
#include "host/error_report.h"
#include "host/host_services.h"

namespace hostcheck {
namespace {

// Builds a list through the host's value services: buildDescription creates it and passes each
// entry of descriptionChildren to addListChild, stopping at the first child that fails.
constexpr char formatName[] = "bmp";
constexpr unsigned char fileSignature[] = {0x42, 0x4D};

}  // namespace

// sizeof counts the terminator, so each text is sent as 4 bytes, while the signature is 2.
const ListChild descriptionChildren[descriptionChildCount] = {
    {0, kotype::text, sizeof formatName, formatName},
    {1, kotype::text, sizeof formatName, formatName},
    {2, kotype::bytes, sizeof fileSignature, fileSignature},
};

AddStep addListChild(koVariant* list, const ListChild& child) {
    koVariant* value = nullptr;
    if (!kobmp::host::createValue(&value, child.id, child.type, child.elementSize, 1, child.data)) {
        return AddStep::create;
    }
    if (!kobmp::host::addChild(list, value)) {
        kobmp::ErrorBracket bracket;
        kobmp::host::releaseValue(value);
        return AddStep::add;
    }
    // By now the list has accepted the child, so a failed release is told apart from a failed add.
    return kobmp::host::releaseValue(value) ? AddStep::done : AddStep::release;
}

bool buildDescription(koVariant** list) noexcept {
    if (!kobmp::host::createList(list)) return false;
    for (const ListChild& child : descriptionChildren) {
        if (addListChild(*list, child) != AddStep::done) return false;
    }
    return true;
}

}  // namespace hostcheck
