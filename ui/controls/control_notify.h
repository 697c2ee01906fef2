// The notifications particular controls send to their screen, beyond the
// host's own codes, and how an element sends one. UI thread only.
#pragma once

#include <cstdint>

#include "ui/bk_notify.h"
#include "ui/bk_window.h"

namespace zeph::ui {

// Codes of control notifications.
inline constexpr std::uint32_t kNotifyTabSelChanging = 5;    // TabSelChangeNotify; may be vetoed
inline constexpr std::uint32_t kNotifyTabHoverChanged = 10;  // TabHoverNotify
inline constexpr std::uint32_t kNotifySliderChanged = 11;    // SliderNotify, after a change
inline constexpr std::uint32_t kNotifySliderChanging = 12;   // SliderNotify; newValue may be set
inline constexpr std::uint32_t kNotifyListEvent = 14;        // ListEventNotify

// Before a tab control changes its selection. A screen that sets `veto`
// non-zero keeps the old selection.
struct TabSelChangeNotify : ElementNotify {
    int oldSel = -1;
    int newSel = -1;
    int veto = 0;
};

// The tab under the mouse changed (-1: none). The selected tab and disabled
// tabs never count as under the mouse.
struct TabHoverNotify : ElementNotify {
    int oldHover = -1;
    int newHover = -1;
};

// A slider's value. With code 12 the screen may change `newValue` before it
// is applied; code 11 follows only when the value really changed.
struct SliderNotify : ElementNotify {
    int oldValue = 0;
    int newValue = 0;
};

// Mouse events inside a list.
enum class ListEvent : int {
    // The list's own scroll bar.
    BarClick = 1,
    BarLButtonDown = 2,
    BarRButtonUp = 3,
    BarRButtonDown = 4,
    BarMouseMove = 5,
    BarMouseLeave = 6,
    BarDoubleClick = 7,
    // A row that is not a `listitem`.
    MouseMove = 21,
    LButtonDown = 22,
    Click = 23,
    RButtonDown = 24,
    RButtonUp = 25,
    MouseLeave = 26,
    DoubleClick = 27,
    // An element inside a `listitem` row.
    ItemMouseMove = 101,
    ItemLButtonDown = 102,
    ItemClick = 103,
    ItemRButtonDown = 104,
    ItemRButtonUp = 105,
    ItemMouseLeave = 106,
    ItemDoubleClick = 107,
};

// idFrom is always kViewExId; itemId is the list's id.
struct ListEventNotify : ElementNotify {
    int item = -1;      // row index, -1 for the scroll bar
    int elementId = 0;  // the element under the mouse
    const char* elementTag = nullptr;
    int checked = -1;  // a `check` inside a listitem: 0 or 1; else -1
    ListEvent event = ListEvent::MouseMove;
};

// Sends the record through the element's host, to where the host sends its
// own notifications; the host fills hwndFrom, and idFrom when it is 0.
// Returns the answer; 0 without a host window.
platform::LResult SendElementNotify(const CBkWindow& from, ElementNotify& notify);

// The window that gets the element's notifications: the screen's dialog
// around a child view, or the top-level host itself; 0 without a window.
platform::WindowHandle NotifyTarget(const CBkWindow& from);

// Repaints the part of an element, e.g. one tab or one link.
void InvalidatePart(CBkWindow& element, const Rect& part);

}  // namespace zeph::ui
