// Named groups of elements inside one host: image buttons that act as one
// choice, radio buttons. Members are kept by handle, so destroyed elements
// drop out by themselves. UI thread only.
#pragma once

#include <string_view>
#include <vector>

#include "ui/bk_window.h"

namespace zeph::ui {

// The kinds of group; a name means a different group in each.
enum class GroupKind { Image, Radio };

class BkElementGroups {
  public:
    static void Join(GroupKind kind, const IContainer* host, std::string_view name,
                     ElementHandle element);
    static void Leave(GroupKind kind, const IContainer* host, std::string_view name,
                      ElementHandle element);
    // The members that still exist, in joining order.
    static std::vector<CBkWindow*> Members(GroupKind kind, const IContainer* host,
                                           std::string_view name);
    // Checks `element` and unchecks every other member, repainting those
    // that changed.
    static void CheckOnly(GroupKind kind, const IContainer* host, std::string_view name,
                          CBkWindow* element);
};

}  // namespace zeph::ui
