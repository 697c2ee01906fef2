// List layout, scrolling and the routing of the mouse inside a list.
#include "ui/controls/list_wnd.h"

#include <tinyxml2.h>

#include <algorithm>
#include <utility>

#include "ui/controls/paint_clip.h"
#include "ui/notation.h"
#include "ui/system_access.h"

namespace zeph::ui {

namespace {

Point PointOf(platform::LParam lParam) {
    // The words are read as signed, so points left of or above the origin keep negative
    // coordinates.
    return {platform::LoWordSigned(lParam), platform::HiWordSigned(lParam)};
}

bool IsRowShown(const CBkWindow& row) {
    // List items also need InView; other child kinds only need to be visible. Layout and hit
    // testing both use this test, so a hidden row takes no space and gets no mouse input.
    const auto* item = dynamic_cast<const CBkListItem*>(&row);
    return row.IsVisible() && (item == nullptr || item->InView());
}

}  // namespace

// --------------------------------------------------------------- listitem

AttrResult CBkListItem::SetAttribute(std::string_view name, std::string_view value, bool loading) {
    const AttrResult base = CBkDialog::SetAttribute(name, value, loading);
    if (base != AttrResult::Unknown) {
        return base;
    }
    if (name == "height") {
        // A negative height is clamped to 0. At 0 the row keeps the height the dialog computes
        // (see CalcSize).
        m_rowHeight = std::max(0, ParseCoordinate(value));
        return AttrResult::Layout;
    }
    if (name == "viewvisible") {
        m_viewVisible = ParseInt(value);
        return AttrResult::Layout;
    }
    return AttrResult::Unknown;
}

Size CBkListItem::CalcSize(std::optional<Size> box) {
    // A 4-value position decides the whole size. Otherwise the width is the slot's width, and the
    // height is `height` when it is positive.
    if (m_pos.count == 4 && box) {
        return PosSize(m_pos, box->cx, box->cy);
    }
    // A row is as wide as its slot.
    Size size = CBkDialog::CalcSize(box);
    if (box) {
        size.cx = box->cx;
    }
    if (m_rowHeight > 0) {
        size.cy = m_rowHeight;
    }
    return size;
}

// ---------------------------------------------------------------- listwnd

CBkListWnd::CBkListWnd() : CBkDialog("listwnd"), m_bar(std::make_unique<CBkWindowScollBar>()) {
    // The bar lives in m_bar and is not added to the children, so Row and RowCount index only
    // rows; that is why the container and painting are passed to it by hand.
    m_bar->SetParent(this);
    m_bar->SetOwner(this);
}

CBkListWnd::~CBkListWnd() = default;

bool CBkListWnd::Load(const tinyxml2::XMLElement* xml) {
    // Handles from content loaded earlier must not stay hot or pushed in the new content.
    m_hot = m_pushed = m_rightPushed = 0;
    return CBkDialog::Load(xml);
}

AttrResult CBkListWnd::SetAttribute(std::string_view name, std::string_view value, bool loading) {
    const AttrResult base = CBkDialog::SetAttribute(name, value, loading);
    if (base != AttrResult::Unknown) {
        return base;
    }
    if (name == "scrollclass") {
        m_scrollClass = value;
        // The class name is kept and also given to the bar, which styles itself from it.
        m_bar->SetAttribute("class", value, loading);
        return AttrResult::Repaint;
    }
    if (name == "externline") {
        // This is the gap between consecutive shown rows; none is added before the first row.
        m_externLine = std::max(0, ParseCoordinate(value));
        return AttrResult::Layout;
    }
    if (name == "wheelmove") {
        m_bar->SetWheelStep(ParseCoordinate(value));
        return AttrResult::Repaint;
    }
    return AttrResult::Unknown;
}

void CBkListWnd::SetContainer(IContainer* container) {
    CBkDialog::SetContainer(container);
    m_bar->SetContainer(container);
}

CBkWindow* CBkListWnd::Row(int index) const {
    // An out-of-range index gives nullptr, and every caller checks for it.
    return index >= 0 && index < RowCount() ? Children()[static_cast<std::size_t>(index)].get()
                                            : nullptr;
}

void CBkListWnd::OnPlacement(Point origin, int boxWidth, int boxHeight) {
    CBkWindow::OnPlacement(origin, boxWidth, boxHeight);
    LayOutRows();
}

void CBkListWnd::LayOutRows() {
    const Rect box = InnerBox();
    // Rows first at full width; when they overflow, again beside the bar.
    for (const bool withBar : {false, true}) {
        // The first pass uses the full width. The second pass runs only when the rows overflowed,
        // and leaves kBarWidth free on the right. For example, with a box 100 high, three 40-pixel
        // rows and externline 5, the total is 130, which is more than 100, so the rows are laid
        // out again narrower.
        const int width = std::max(0, box.Width() - (withBar ? kBarWidth : 0));
        // Rows start above the box by the scroll position; the paint clip hides whatever lies
        // outside.
        int y = box.top - m_bar->Position();
        int total = 0;
        bool first = true;
        for (const auto& row : Children()) {
            if (!IsRowShown(*row)) {
                continue;
            }
            if (!first) {
                y += m_externLine;
                total += m_externLine;
            }
            first = false;
            const Rect slot = Rect::FromSize(box.left, y, width, box.Height());
            Point at{box.left, y};
            if (row->Pos().count == 4) {
                at = PosOrigin(row->Pos(), slot);
            }
            row->OnPlacement(at, width, box.Height());
            // A positioned row's height is measured from its slot top to its bottom, so an offset
            // inside the slot also pushes the next row down.
            const int height =
                row->Pos().count == 4 ? row->GetRect().bottom - y : row->GetRect().Height();
            y += height;
            total += height;
        }
        m_contentHeight = total;
        // The loop ends after the first pass when the content fits; the pass with the bar is
        // always the last.
        if (total <= box.Height() || withBar) {
            break;
        }
    }
    m_bar->OnPlacement({box.right - kBarWidth, box.top}, kBarWidth, box.Height());
    m_bar->SetRect(Rect{box.right - kBarWidth, box.top, box.right, box.bottom});
    const int pos = m_bar->Position();
    // The bar gets the content height, the page height and the current position. If it moves the
    // position, for example because the content got shorter, the rows are laid out again from the
    // new position.
    m_bar->SetScrollInfo(m_contentHeight, box.Height(), pos);
    if (m_bar->Position() != pos) {
        LayOutRows();  // shorter content: the position moved back
        return;
    }
    NotifyInvalidate();
}

void CBkListWnd::Relayout() {
    LayOutRows();
}

void CBkListWnd::SetScrollPos(int pos) {
    // The position goes to the bar with the current content and page heights, and the rows then
    // move to wherever the bar settled.
    m_bar->SetScrollInfo(m_contentHeight, InnerBox().Height(), pos);
    LayOutRows();
}

void CBkListWnd::OnScrollPos(CBkScrollBar&, int) {
    LayOutRows();
}

void CBkListWnd::EnsureVisible(int index) {
    const CBkWindow* row = Row(index);
    if (row == nullptr || !IsRowShown(*row)) {
        return;
    }
    const Rect box = InnerBox();
    const Rect r = row->GetRect();
    // A row above the box scrolls up by the gap. A row below it scrolls down by its overflow, but
    // never so far that its top passes the box top. With a box from 0 to 100, a row at 80 to 140
    // scrolls by 40, and a row at 90 to 300 scrolls by only 90.
    if (r.top < box.top) {
        SetScrollPos(m_bar->Position() - (box.top - r.top));
    } else if (r.bottom > box.bottom) {
        SetScrollPos(m_bar->Position() + std::min(r.bottom - box.bottom, r.top - box.top));
    }
}

CBkWindow* CBkListWnd::AppendRowMarkup(std::string_view utf8) {
    tinyxml2::XMLDocument doc;
    // Markup that doesn't parse, has no root, or names a tag CreateChild doesn't know adds nothing
    // and returns nullptr.
    if (doc.Parse(utf8.data(), utf8.size()) != tinyxml2::XML_SUCCESS ||
        doc.RootElement() == nullptr) {
        return nullptr;
    }
    std::unique_ptr<CBkWindow> row = CreateChild(doc.RootElement()->Name());
    if (!row) {
        return nullptr;
    }
    // The row is added before it loads, and the rows are laid out again at once so the new row
    // gets its place.
    CBkWindow* added = AddChild(std::move(row));
    added->Load(doc.RootElement());
    LayOutRows();
    return added;
}

bool CBkListWnd::RemoveRow(int index) {
    CBkWindow* row = Row(index);
    if (row == nullptr) {
        return false;
    }
    NotifyInvalidate();
    // If the removed row was hot or pushed, TargetOf then finds no element, so later leave and
    // button-up messages do nothing for it.
    RemoveChild(row);  // the hot and pushed handles simply stop resolving
    LayOutRows();
    return true;
}

ElementHandle CBkListWnd::HitTest(Point point, bool onlyEnabled) {
    // The list routes the mouse inside itself.
    if (!m_rect.Contains(point) || (onlyEnabled && IsDisabledDeep())) {
        // For any point inside, the list answers with its own handle, so mouse messages come to
        // ProcessMessage and are sent on from there, never straight to the rows.
        return 0;
    }
    return m_handle;
}

void CBkListWnd::OnPaint(platform::DeviceContext& dc) {
    {
        // The saver restores the clip when the block ends, so the bar is painted unclipped and on
        // top of the rows.
        platform::DcStateSaver saver(dc);
        ClipToRect(dc, InnerBox());
        CBkDialog::OnPaint(dc);
    }
    m_bar->Paint(dc, nullptr);
}

// ------------------------------------------------------------------ mouse

CBkListWnd::Target CBkListWnd::TargetAt(Point p) {
    // A point outside the inner box gives an empty target. The bar is tested first because rows
    // laid out at full width cover its area.
    Target t;
    if (!InnerBox().Contains(p)) {
        return t;
    }
    if (m_bar->HitTest(p, false) != 0) {
        t.element = m_bar.get();
        t.bar = true;
        return t;
    }
    for (int i = 0; i < RowCount(); ++i) {
        CBkWindow* row = Row(i);
        if (!IsRowShown(*row) || !row->GetRect().Contains(p)) {
            continue;
        }
        // The row index counts all children, hidden ones included. The element is the deepest one
        // the row's own HitTest finds, or the row itself when that handle doesn't resolve.
        t.row = i;
        t.item = dynamic_cast<CBkListItem*>(row) != nullptr;
        t.element = BkHandleMap::Find(row->HitTest(p, false));
        if (t.element == nullptr) {
            t.element = row;
        }
        return t;
    }
    return t;
}

CBkListWnd::Target CBkListWnd::TargetOf(ElementHandle handle) {
    Target t;
    t.element = BkHandleMap::Find(handle);
    // A handle that no longer resolves gives an empty target, so removed elements are ignored.
    if (t.element == nullptr) {
        return t;
    }
    if (t.element == m_bar.get()) {
        t.bar = true;
        return t;
    }
    // The row is the ancestor that is a direct child of the list.
    for (CBkWindow* e = t.element; e != nullptr; e = e->Parent()) {
        // The walk stops at the ancestor whose parent is the list, and that ancestor's index is
        // found by scanning the rows.
        if (e->ParentHandle() == m_handle) {
            for (int i = 0; i < RowCount(); ++i) {
                if (Row(i) == e) {
                    t.row = i;
                    t.item = dynamic_cast<CBkListItem*>(e) != nullptr;
                }
            }
            break;
        }
    }
    return t;
}

void CBkListWnd::Report(const Target& t, ListEvent itemEvent, ListEvent rowEvent,
                        ListEvent barEvent) {
    if (t.element == nullptr) {
        return;
    }
    ListEventNotify n;
    n.code = kNotifyListEvent;
    n.idFrom = kViewExId;
    n.itemId = static_cast<std::uint32_t>(m_id);
    // The item index is -1 for the bar. The event kind is chosen with bar first, then list item,
    // then plain row.
    n.item = t.bar ? -1 : t.row;
    n.elementId = t.element->Id();
    n.elementTag = t.element->GetClassName();
    n.event = t.bar ? barEvent : t.item ? itemEvent : rowEvent;
    // The checked state is only reported for `check` elements inside list items.
    if (t.item && t.element->IsClass("check")) {
        n.checked = (t.element->State() & kStateChecked) != 0 ? 1 : 0;
    }
    SendElementNotify(*this, n);
}

void CBkListWnd::ChangeState(CBkWindow* e, std::uint32_t add, std::uint32_t remove) {
    if (e == nullptr) {
        return;
    }
    const std::uint32_t old = e->ModifyState(add, remove);
    // The element is only repainted when it says that moving from the old state to the new one
    // changes how it looks.
    if (e->NeedsRedrawOnStateChange(old)) {
        e->NotifyInvalidate();
    }
}

void CBkListWnd::LeaveHot() {
    // m_hot is cleared first. The old element then loses its hover state, gets a WM_MOUSELEAVE of
    // its own and has the leave reported.
    const Target old = TargetOf(std::exchange(m_hot, 0));
    if (old.element != nullptr) {
        ChangeState(old.element, 0, kStateHover);
        old.element->ProcessMessage(platform::WM_MOUSELEAVE, 0, 0);
        Report(old, ListEvent::ItemMouseLeave, ListEvent::MouseLeave, ListEvent::BarMouseLeave);
    }
}

platform::LResult CBkListWnd::ProcessMessage(std::uint32_t message, platform::WParam wParam,
                                             platform::LParam lParam) {
    // The base handles every message first. Its result is returned only for messages not routed
    // below; routed ones set m_messageHandled and return 0.
    const platform::LResult result = CBkDialog::ProcessMessage(message, wParam, lParam);
    const Point p = PointOf(lParam);
    switch (message) {
        case platform::WM_MOUSEMOVE: {
            if ((wParam & platform::MK_LBUTTON) != 0) {
                // A held button keeps the moves with the pressed element.
                if (CBkWindow* pushed = BkHandleMap::Find(m_pushed)) {
                    // While a pressed element still exists, moves go only to it, and the hot
                    // element is not updated during the drag.
                    pushed->ProcessMessage(message, wParam, lParam);
                    break;
                }
            }
            const Target t = TargetAt(p);
            if (t.element != nullptr && !t.element->IsDisabledDeep()) {
                // A disabled element gets no move message, but it can still become hot, taking the
                // hover state and reporting the move.
                t.element->ProcessMessage(message, wParam, lParam);
            }
            const ElementHandle handle = t.element != nullptr ? t.element->Handle() : 0;
            if (handle != m_hot) {
                LeaveHot();
                if (t.element != nullptr) {
                    m_hot = handle;
                    ChangeState(t.element, kStateHover, 0);
                    Report(t, ListEvent::ItemMouseMove, ListEvent::MouseMove,
                           ListEvent::BarMouseMove);
                }
            }
            break;
        }
        case platform::WM_MOUSELEAVE:
            if (CBkWindow* pushed = BkHandleMap::Find(std::exchange(m_pushed, 0))) {
                // Leaving the list clears the pressed state and forgets the pressed element before
                // the hot one is left.
                ChangeState(pushed, 0, kStatePushed);
            }
            LeaveHot();
            break;
        case platform::WM_LBUTTONDOWN: {
            const Target t = TargetAt(p);
            if (t.element == nullptr || t.element->IsDisabledDeep()) {
                break;
            }
            // The pressed element is recorded before the message is forwarded, so a move during
            // the press already sees it.
            m_pushed = t.element->Handle();
            ChangeState(t.element, kStatePushed, 0);
            t.element->ProcessMessage(message, wParam, lParam);
            Report(t, ListEvent::ItemLButtonDown, ListEvent::LButtonDown,
                   ListEvent::BarLButtonDown);
            break;
        }
        case platform::WM_LBUTTONUP: {
            const Target pushed = TargetOf(std::exchange(m_pushed, 0));
            if (pushed.element == nullptr) {
                break;
            }
            ChangeState(pushed.element, 0, kStatePushed);
            // Releasing over a different element gives the pressed one a leave message and
            // produces no click.
            if (TargetAt(p).element != pushed.element) {
                pushed.element->ProcessMessage(platform::WM_MOUSELEAVE, 0, 0);
                break;
            }
            pushed.element->ProcessMessage(message, wParam, lParam);
            // The bar always reports a click. Any other element opens its href through the shell
            // if it has one, and otherwise reports only when its id is non-zero.
            if (pushed.bar) {
                Report(pushed, ListEvent::ItemClick, ListEvent::Click, ListEvent::BarClick);
            } else if (!pushed.element->Href().empty()) {
                OpenWithShell(pushed.element->Href());
            } else if (pushed.element->Id() != 0) {
                Report(pushed, ListEvent::ItemClick, ListEvent::Click, ListEvent::BarClick);
            }
            break;
        }
        case platform::WM_RBUTTONDOWN: {
            const Target t = TargetAt(p);
            // There is no disabled check for the right button. A press where no element is found
            // stores 0 and reports nothing.
            m_rightPushed = t.element != nullptr ? t.element->Handle() : 0;
            Report(t, ListEvent::ItemRButtonDown, ListEvent::RButtonDown,
                   ListEvent::BarRButtonDown);
            break;
        }
        case platform::WM_RBUTTONUP: {
            const Target t = TargetAt(p);
            // The release is reported only over the same element the press found; the stored
            // handle is cleared either way.
            if (t.element != nullptr && t.element->Handle() == std::exchange(m_rightPushed, 0)) {
                Report(t, ListEvent::ItemRButtonUp, ListEvent::RButtonUp, ListEvent::BarRButtonUp);
            }
            break;
        }
        case platform::WM_LBUTTONDBLCLK:
            Report(TargetAt(p), ListEvent::ItemDoubleClick, ListEvent::DoubleClick,
                   ListEvent::BarDoubleClick);
            break;
        case platform::WM_MOUSEWHEEL:
            // The wheel goes only to the bar.
            m_bar->ProcessMessage(message, wParam, lParam);
            break;
        default:
            return result;
    }
    m_messageHandled = true;
    return 0;
}

void CBkListWnd::SetCursorFromStyle() {
    // A hot element that isn't disabled sets the cursor; otherwise the list's own style does.
    if (CBkWindow* hot = HotElement(); hot != nullptr && !hot->IsDisabledDeep()) {
        hot->SetCursorFromStyle();
        return;
    }
    CBkDialog::SetCursorFromStyle();
}

std::u16string CBkListWnd::GetTipText() const {
    // The hot element's tip is used when it is non-empty, and the list's tip otherwise.
    if (const CBkWindow* hot = HotElement(); hot != nullptr && !hot->GetTipText().empty()) {
        return hot->GetTipText();
    }
    return CBkDialog::GetTipText();
}

}  // namespace zeph::ui
