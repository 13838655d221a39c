// SPDX-License-Identifier: MIT
#include "refhost/values.h"

#include <cstring>
#include <limits>
#include <memory>

#include "fileutil/format_text.h"
#include "refhost/errors.h"
#include "refhost/variant.h"

namespace refhost::detail {
namespace {

// Keeps the host's typed values and lists alive by counting references, and answers the modules'
// requests on them. A new value starts with one reference, owned by its creator, and its address
// goes into the state's set of live values; later calls look an address up there before following
// it. Lists hold a reference on each child, so releasing a list can release what lies below it.
// The set, the counts and the child lists are shared between threads and are touched under the
// state's mutex. The serve functions check the module's record, then answer 1 for success or 0
// with the error set.
constexpr std::uint32_t integerSize = 4;

// Compares the address without following it, so a pointer that was never a value, or is one no
// longer, can be asked about. The caller must hold the state's mutex, and the answer holds only as
// long as the lock does.
bool isLive(const HostState& state, const koVariant* value) {
    return state.values.count(value) == 1;
}

// Why a create record cannot make a value; empty when it can.
std::string createRefusal(const koValueCreate& record) {
    switch (record.type) {
        case kotype::integer:
            if (record.elementSize != integerSize || record.count != 1) {
                return fileutil::formatText(
                    "an integer needs size 4 and count 1, not size %u count %u", record.elementSize,
                    record.count);
            }
            return record.data == nullptr ? "an integer without data" : "";
        case kotype::list:
            if (record.elementSize != 0 || record.count != 0 || record.data != nullptr) {
                return "a list takes no data (size 0, count 0, no data)";
            }
            return "";
        case kotype::bytes:
        case kotype::text: {
            // Multiplied in 64 bits because the product of two 32-bit fields can wrap: 0x10000 *
            // 0x10000 would come out as 0 and pass for an empty value.
            const std::uint64_t bytes = std::uint64_t{record.elementSize} * record.count;
            if (bytes > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
                return fileutil::formatText("%llu bytes of data are too many",
                                            static_cast<unsigned long long>(bytes));
            }
            if (bytes > 0 && record.data == nullptr) return "data missing";
            // A text must have at least its terminator, so zero bytes are refused here although
            // they are fine for plain bytes. The `bytes == 0` test comes first to keep `bytes - 1`
            // from wrapping.
            if (record.type == kotype::text &&
                (bytes == 0 || static_cast<const char*>(record.data)[bytes - 1] != '\0')) {
                return "a text without its terminator";
            }
            return "";
        }
        default: return fileutil::formatText("unknown type %u", record.type);
    }
}

// Whether `target` is `from` or lies somewhere below it.
bool reaches(const koVariant* from, const koVariant* target) {
    // The search ends because addRefusal keeps lists free of cycles. It needs the lock, since it
    // walks child lists that other threads may extend.
    if (from == target) return true;
    for (const koVariant* child : from->children) {
        if (reaches(child, target)) return true;
    }
    return false;
}

// Why a list and a value cannot be joined; null when they can. Under the lock.
const char* addRefusal(const HostState& state, const koVariant* list, const koVariant* child) {
    // The order matters: each address is proved live before it is followed. If list A holds list
    // B, adding A to B searches from A, meets B and is refused; otherwise the two would keep each
    // other's count above zero for good.
    if (!isLive(state, list)) return "unknown list";
    if (list->type != kotype::list) return "the value to add to is not a list";
    if (!isLive(state, child)) return "unknown value";
    if (reaches(child, list)) return "the list would hold itself";
    return nullptr;
}

// Why a read record asks for what cannot be given; empty when it can be.
std::string readRequestRefusal(const koValueRead& record) {
    if (record.type != kotype::integer || record.elementSize != integerSize || record.count != 1) {
        return fileutil::formatText(
            "only type 1, size 4, count 1 can be read, not type %u size %u count %u", record.type,
            record.elementSize, record.count);
    }
    // The cast keeps the comparison signed. Against the unsigned constant, a destination size of
    // -1 would turn into 4294967295 and seem large enough.
    if (record.destination == nullptr ||
        record.destinationSize < static_cast<std::int32_t>(integerSize)) {
        return fileutil::formatText("the destination of %d bytes cannot hold an integer",
                                    record.destinationSize);
    }
    return "";
}

}  // namespace

// The data is copied, so the caller's buffer need not outlive the call. The value is filled before
// it enters the live set, so the lock is needed only for the insertion, and the unique_ptr still
// frees it if that insertion throws.
koVariant* createValue(HostState& state, const koValueCreate& record) {
    if (const std::string refusal = createRefusal(record); !refusal.empty()) {
        raiseError(koerr::invalidArgument, "refhost: value create: " + refusal);
        return nullptr;
    }
    auto value = std::make_unique<koVariant>();
    value->id = record.id;
    value->type = record.type;
    value->elementSize = record.elementSize;
    value->count = record.count;
    const std::size_t bytes = std::size_t{record.elementSize} * record.count;
    if (bytes > 0) {
        const auto* data = static_cast<const std::uint8_t*>(record.data);
        value->data.assign(data, data + bytes);
    }
    const std::lock_guard lock(state.mutex);
    state.values.insert(value.get());
    return value.release();
}

// The list takes a reference of its own; the caller keeps the one it had and must still release
// it. Adding the same child twice is allowed and counts twice.
bool addChild(HostState& state, koVariant* list, koVariant* child) {
    const char* refusal;
    {
        const std::lock_guard lock(state.mutex);
        refusal = addRefusal(state, list, child);
        if (refusal == nullptr) {
            list->children.push_back(child);
            ++child->references;
        }
    }
    if (refusal != nullptr) {
        raiseError(koerr::invalidArgument, fileutil::formatText("refhost: child add: %s", refusal));
    }
    return refusal == nullptr;
}

// Looks at direct children only, in the order they were added, so the first of several with the
// same id is found. The new reference is taken under the same lock as the search, before another
// thread could release the child.
koVariant* findChild(HostState& state, koVariant* list, std::uint32_t id) {
    const char* refusal = nullptr;
    koVariant* found = nullptr;
    {
        const std::lock_guard lock(state.mutex);
        if (!isLive(state, list)) {
            refusal = "unknown list";
        } else if (list->type != kotype::list) {
            refusal = "the value to search is not a list";
        } else {
            for (koVariant* child : list->children) {
                if (child->id == id) {
                    found = child;
                    ++found->references;
                    break;
                }
            }
        }
    }
    if (refusal != nullptr) {
        raiseError(koerr::invalidArgument,
                   fileutil::formatText("refhost: child find: %s", refusal));
    } else if (found == nullptr) {
        raiseError(koerr::noHost,
                   fileutil::formatText("refhost: child find: no child with id 0x%X", id));
    }
    return found;
}

// Works through a growing list instead of recursing. For a list with one reference whose child has
// only the list's, the list's count drops to 0, then the loop drops the child's to 0 and appends
// it for the next round. A child held twice loses one reference for each entry and is appended
// once, on reaching 0.
bool releaseValue(HostState& state, koVariant* value) {
    std::vector<koVariant*> gone;
    bool known;
    {
        const std::lock_guard lock(state.mutex);
        known = isLive(state, value);
        if (known && --value->references == 0) gone.push_back(value);
        // A list that goes gives up the references it held on its children.
        for (std::size_t i = 0; i < gone.size(); ++i) {
            state.values.erase(gone[i]);
            for (koVariant* child : gone[i]->children) {
                if (--child->references == 0) gone.push_back(child);
            }
        }
    }
    // Deleting waits until the loop is done with the objects. They have left the live set by then,
    // so no other thread can find them and the lock is not needed.
    for (koVariant* going : gone) delete going;
    if (!known) raiseError(koerr::invalidArgument, "refhost: value release: unknown value");
    return known;
}

// An unknown value gives a default ValueInfo and sets no error. The children are reported without
// new references, so the caller has nothing to release for them.
ValueInfo inspectValue(const HostState& state, const koVariant* value) {
    const std::lock_guard lock(state.mutex);
    ValueInfo info;
    if (!isLive(state, value)) return info;
    info.id = value->id;
    info.type = value->type;
    info.elementSize = value->elementSize;
    info.count = value->count;
    info.data = value->data;
    info.children = value->children;
    info.references = value->references;
    return info;
}

std::int32_t serveValueCreate(HostState& state, void* parameter, std::string&) {
    auto* record = static_cast<koValueCreate*>(parameter);
    if (record == nullptr) {
        return failWith(koerr::invalidArgument, "refhost: value create: null record");
    }
    // A refusal stores null here, so the record does not keep an old address.
    record->value = createValue(state, *record);
    return record->value != nullptr ? 1 : 0;
}

std::int32_t serveChildAdd(HostState& state, void* parameter, std::string&) {
    auto* record = static_cast<koChildAdd*>(parameter);
    if (record == nullptr) {
        return failWith(koerr::invalidArgument, "refhost: child add: null record");
    }
    if (record->mode != koChildAddMode) {
        return failWith(
            koerr::invalidArgument,
            fileutil::formatText("refhost: child add: mode 0x%X, not 0x200", record->mode));
    }
    return addChild(state, record->list, record->child) ? 1 : 0;
}

std::int32_t serveChildFind(HostState& state, void* parameter, std::string&) {
    auto* record = static_cast<koChildFind*>(parameter);
    if (record == nullptr) {
        return failWith(koerr::invalidArgument, "refhost: child find: null record");
    }
    // Cleared before the mode check so that a refused request also leaves null.
    record->child = nullptr;
    if (record->mode != koChildFindMode) {
        return failWith(
            koerr::invalidArgument,
            fileutil::formatText("refhost: child find: mode 0x%X, not 4", record->mode));
    }
    record->child = findChild(state, record->list, record->id);
    return record->child != nullptr ? 1 : 0;
}

std::int32_t serveValueRead(HostState& state, void* parameter, std::string&) {
    auto* record = static_cast<koValueRead*>(parameter);
    if (record == nullptr) {
        return failWith(koerr::invalidArgument, "refhost: value read: null record");
    }
    if (const std::string refusal = readRequestRefusal(*record); !refusal.empty()) {
        return failWith(koerr::invalidArgument, "refhost: value read: " + refusal);
    }
    bool known;
    std::uint32_t type = 0;
    std::uint8_t integer[integerSize] = {};
    {
        const std::lock_guard lock(state.mutex);
        known = isLive(state, record->value);
        if (known) type = record->value->type;
        // An unknown value leaves `type` at 0, so nothing is copied from it. The copy stays within
        // the data because createRefusal admits integers only with 4 bytes.
        if (type == kotype::integer) std::memcpy(integer, record->value->data.data(), integerSize);
    }
    if (!known) return failWith(koerr::invalidArgument, "refhost: value read: unknown value");
    if (type != kotype::integer) {
        return failWith(koerr::invalidArgument,
                        fileutil::formatText(
                            "refhost: value read: the value has type %u, not an integer", type));
    }
    // Uses the local copy, so the value may already have been released by another thread. memcpy
    // also allows a destination that is not aligned for an integer.
    std::memcpy(record->destination, integer, integerSize);
    return 1;
}

// Here the parameter is the value itself, not the address of a record.
std::int32_t serveValueRelease(HostState& state, void* parameter, std::string&) {
    return releaseValue(state, static_cast<koVariant*>(parameter)) ? 1 : 0;
}

}  // namespace refhost::detail
