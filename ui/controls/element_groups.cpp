// The group table: (kind, host, name) to the handles of its members.
#include "ui/controls/element_groups.h"

#include <algorithm>
#include <map>
#include <string>
#include <tuple>

namespace zeph::ui {

namespace {

using Key = std::tuple<GroupKind, const IContainer*, std::string>;

// A function-local static built on first use and shared by every host; because the key holds kind,
// host pointer and name, one name used in two hosts or two kinds gives separate groups.
std::map<Key, std::vector<ElementHandle>>& Table() {
    static std::map<Key, std::vector<ElementHandle>> table;
    return table;
}

}  // namespace

void BkElementGroups::Join(GroupKind kind, const IContainer* host, std::string_view name,
                           ElementHandle element) {
    // An unnamed element joins nothing, so ungrouped elements add no table entries.
    if (name.empty()) {
        return;
    }
    // operator[] creates an empty member list on the first join of a group.
    auto& members = Table()[Key{kind, host, std::string(name)}];
    // Elements of a replaced layout leave their handles behind.
    std::erase_if(members, [](ElementHandle h) { return BkHandleMap::Find(h) == nullptr; });
    // A repeated join keeps a single entry, so the order stays that of the first join.
    if (std::find(members.begin(), members.end(), element) == members.end()) {
        members.push_back(element);
    }
}

void BkElementGroups::Leave(GroupKind kind, const IContainer* host, std::string_view name,
                            ElementHandle element) {
    // Leaving an unknown group, or a group the element is not in, does nothing.
    auto it = Table().find(Key{kind, host, std::string(name)});
    if (it == Table().end()) {
        return;
    }
    std::erase(it->second, element);
    // An emptied group is removed from the table rather than kept as an empty list.
    if (it->second.empty()) {
        Table().erase(it);
    }
}

std::vector<CBkWindow*> BkElementGroups::Members(GroupKind kind, const IContainer* host,
                                                 std::string_view name) {
    std::vector<CBkWindow*> out;
    // find rather than operator[], so a query never creates a group.
    auto it = Table().find(Key{kind, host, std::string(name)});
    if (it == Table().end()) {
        return out;
    }
    for (ElementHandle h : it->second) {
        if (CBkWindow* e = BkHandleMap::Find(h)) {
            out.push_back(e);
        }
    }
    return out;
}

void BkElementGroups::CheckOnly(GroupKind kind, const IContainer* host, std::string_view name,
                                CBkWindow* element) {
    for (CBkWindow* member : Members(kind, host, name)) {
        // For members A, B, C with B checked, CheckOnly(A) sets A, clears B and leaves C untouched
        // and unrepainted, since its state did not change.
        const bool check = member == element;
        const std::uint32_t old =
            member->ModifyState(check ? kStateChecked : 0, check ? 0 : kStateChecked);
        if (old != member->State()) {
            member->NotifyInvalidate();
        }
    }
    // The element is checked even when it is not a member of the group; a nullptr element only
    // unchecks every member.
    if (element != nullptr && (element->State() & kStateChecked) == 0) {
        element->ModifyState(kStateChecked, 0);
        element->NotifyInvalidate();
    }
}

}  // namespace zeph::ui
