// SPDX-License-Identifier: MIT
#include "module/format_description.h"

#include <kobmp/kobmp.hpp>
#include "host/host_services.h"
#include "module/list_item.h"

namespace kobmp {
namespace {

// Answers a describe request by building a host list from a fixed table of three rows. The list
// goes into the request before it is filled, and each row then passes through addListItem; the
// first failure ends the work with a partly filled list still in the request.
struct DescriptionChild {
    std::uint32_t id;
    std::uint32_t type;
    std::uint32_t elementSize;
    const void* data;
};

constexpr char formatName[] = "bmp";
constexpr unsigned char fileSignature[] = {0x42, 0x4D};  // "BM", the reader's bfType

// sizeof counts the terminator, so "bmp" goes out as 4 bytes and the signature as 2.
constexpr DescriptionChild descriptionChildren[] = {
    {0, kotype::text, sizeof formatName, formatName},
    {1, kotype::text, sizeof formatName, formatName},
    {2, kotype::bytes, sizeof fileSignature, fileSignature},
};

}  // namespace

bool describeFormat(koDescribeRequest* request) noexcept {
    koVariant* list = nullptr;
    if (!host::createList(&list)) return false;
    request->list = list;
    for (const DescriptionChild& child : descriptionChildren) {
        if (!addListItem(nullptr, child.id, child.type, child.elementSize, 1, child.data,
                         request->list)) {
            return false;
        }
    }
    return true;
}

}  // namespace kobmp
