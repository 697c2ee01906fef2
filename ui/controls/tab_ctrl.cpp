// Tab strip layout, drawing, selection and the tab notifications.
#include "ui/controls/tab_ctrl.h"

#include <tinyxml2.h>

#include <algorithm>

#include "base/strings.h"
#include "ui/bk_font.h"
#include "ui/bk_skin.h"
#include "ui/bk_style.h"
#include "ui/controls/control_notify.h"
#include "ui/notation.h"

namespace zeph::ui {

namespace {

constexpr int kTitlePadding = 16;  // a tab without `tabwidth` is its title plus this

// Mouse messages pack the client coordinates into lParam; taking the signed halves keeps positions
// left of or above the origin negative.
Point PointOf(platform::LParam lParam) {
    return {platform::LoWordSigned(lParam), platform::HiWordSigned(lParam)};
}

}  // namespace

// -------------------------------------------------------------------- tab

AttrResult CBkTab::SetAttribute(std::string_view name, std::string_view value, bool loading) {
    // The dialog's attributes are tried first, so a name the base class knows never reaches the
    // tab's own names below.
    const AttrResult base = CBkDialog::SetAttribute(name, value, loading);
    if (base != AttrResult::Unknown) {
        return base;
    }
    if (name == "title") {
        m_title = Utf8ToUtf16(value);
        return AttrResult::Layout;
    }
    if (name == "hide") {
        // Any nonzero number leaves the tab out of the strip. The page stays among the control's
        // pages, so SetCurSel can still select it and show it.
        m_hide = ParseInt(value);
        return AttrResult::Layout;
    }
    return AttrResult::Unknown;
}

Size CBkTab::CalcSize(std::optional<Size> box) {
    // A page with fewer or more than 4 position values takes the whole box it is given, which is
    // the frame passed by CBkTabCtrl::OnPlacement. With 4 values, or with no box, the dialog's own
    // sizing applies.
    if (m_pos.count != 4 && box) {
        return *box;
    }
    return CBkDialog::CalcSize(box);
}

// ---------------------------------------------------------------- tabctrl

bool CBkTabCtrl::Load(const tinyxml2::XMLElement* xml) {
    // The base load runs first. If it fails, no children are made here.
    if (!CBkWindow::Load(xml)) {
        return false;
    }
    // `tab` is only a tag inside a tab control; other children are made as
    // in any container.
    DestroyChildren();
    for (const auto* e = xml->FirstChildElement(); e != nullptr; e = e->NextSiblingElement()) {
        std::unique_ptr<CBkWindow> child;
        if (std::string_view(e->Name()) == "tab") {
            auto page = std::make_unique<CBkTab>();
            // A page gets this control's creator so that its own child elements can be built when
            // it loads.
            page->SetControlCreator(ControlCreator());
            child = std::move(page);
        } else {
            child = CreateChild(e->Name());
        }
        if (child) {
            // The child is loaded only after it is added, through the pointer AddChild returns.
            AddChild(std::move(child))->Load(e);
        }
    }
    // Pages are collected only after every child is loaded. Then an out-of-range cursel falls back
    // to 0: for example, cursel 5 with 3 tabs selects tab 0. With no pages, m_curSel is 0 and
    // ShowSelectedPage does nothing.
    CollectPages();
    if (m_curSel < 0 || m_curSel >= TabCount()) {
        m_curSel = 0;
    }
    ShowSelectedPage();
    return true;
}

// Tab index i is the i-th CBkTab among the children, in child order; other children are not
// counted. m_tabRects is resized to match and left empty until LayOutTabs fills it.
void CBkTabCtrl::CollectPages() {
    m_pages.clear();
    for (const auto& child : Children()) {
        if (auto* page = dynamic_cast<CBkTab*>(child.get())) {
            m_pages.push_back(page);
        }
    }
    m_tabRects.assign(m_pages.size(), Rect{});
}

CBkTab* CBkTabCtrl::Page(int index) const {
    // Any index out of range, including -1 for "no hover", gives nullptr, and callers treat that
    // as "no tab".
    return index >= 0 && index < TabCount() ? m_pages[static_cast<std::size_t>(index)] : nullptr;
}

AttrResult CBkTabCtrl::SetAttribute(std::string_view name, std::string_view value, bool loading) {
    const AttrResult base = CBkDialog::SetAttribute(name, value, loading);
    if (base != AttrResult::Unknown) {
        return base;
    }
    static constexpr IntMember<CBkTabCtrl> kLayoutInts[] = {
        {"tabwidth", &CBkTabCtrl::m_tabWidth}, {"tabheight", &CBkTabCtrl::m_tabHeight},
        {"tabpos", &CBkTabCtrl::m_tabPos},     {"tabspacing", &CBkTabCtrl::m_tabSpacing},
        {"framepos", &CBkTabCtrl::m_framePos}, {"icon-x", &CBkTabCtrl::m_iconX},
        {"icon-y", &CBkTabCtrl::m_iconY},      {"text-x", &CBkTabCtrl::m_textX},
        {"text-y", &CBkTabCtrl::m_textY},      {"vertfont", &CBkTabCtrl::m_vertFont},
    };
    // During loading the layout waits for OnPlacement. A later change to one of these integers
    // lays the tabs out again at once.
    if (SetIntMember(*this, kLayoutInts, name, value, &ParseCoordinate)) {
        if (!loading) {
            LayOutTabs();
        }
        return AttrResult::Layout;
    }
    struct SkinField {
        std::string_view name;
        std::string CBkTabCtrl::*field;
    };
    static constexpr SkinField kStrings[] = {
        {"tabskin", &CBkTabCtrl::m_tabSkin},   {"frameskin", &CBkTabCtrl::m_frameSkin},
        {"iconskin", &CBkTabCtrl::m_iconSkin}, {"splitterskin", &CBkTabCtrl::m_splitterSkin},
        {"tabtext", &CBkTabCtrl::m_tabText},
    };
    for (const auto& f : kStrings) {
        if (name == f.name) {
            // Skin and style names are stored as given. They are looked up only when painting or
            // measuring.
            this->*f.field = value;
            return AttrResult::Repaint;
        }
    }
    if (name == "Selfont") {
        // The value is parsed as hex. A value of 0 means the selected tab uses the style's font
        // like the other tabs.
        m_selFont = static_cast<std::uint16_t>(ParseHex(value));
        return AttrResult::Repaint;
    }
    if (name == "tabalign") {
        // Any other value is reported as unknown and leaves the alignment unchanged.
        if (value != "top" && value != "left") {
            return AttrResult::Unknown;
        }
        m_leftAligned = value == "left";
        return AttrResult::Layout;
    }
    if (name == "cursel") {
        const int index = ParseInt(value);
        // While loading, the pages may not exist yet, so the index is stored raw and Load checks
        // it. Afterwards it goes through SetCurSel without notification, which ignores an
        // out-of-range index.
        if (loading) {
            m_curSel = index;
        } else {
            SetCurSel(index, Notify::No);
        }
        return AttrResult::Repaint;
    }
    return AttrResult::Unknown;
}

int CBkTabCtrl::TitleWidth(int index) const {
    const CBkTab* page = Page(index);
    if (page == nullptr) {
        return 0;
    }
    // The title is measured with the same font DrawTitle uses: the `Selfont` code for the selected
    // tab when it is set, otherwise the `tabtext` style's font.
    const BkStyle& style = BkStylePool::Instance().FindStyle(m_tabText);
    const std::uint16_t code = index == m_curSel && m_selFont != 0 ? m_selFont : style.font;
    auto font = BkFontPool::Instance().GetFont(code, IsDpiScaled());
    if (!font) {
        return 0;
    }
    // Vertical titles are drawn one character per line, so the title's width is that of its widest
    // single character.
    if (m_vertFont != 0) {
        int widest = 0;
        for (char16_t c : page->Title()) {
            widest = std::max(widest, font->MeasureLine(std::u16string_view(&c, 1)).cx);
        }
        return widest;
    }
    return font->MeasureLine(page->Title()).cx;
}

void CBkTabCtrl::LayOutTabs() {
    // This keeps exactly one rectangle per page, so indexing m_tabRects by page index below stays
    // in range.
    if (m_tabRects.size() != m_pages.size()) {
        m_tabRects.assign(m_pages.size(), Rect{});
    }
    // A negative tabheight is clamped to 0.
    const int height = std::max(m_tabHeight, 0);
    if (m_leftAligned) {
        // In the left strip all tabs share one width: either tabwidth, or the widest title plus
        // 16. For example, titles 40 and 60 pixels wide give 76.
        int width = m_tabWidth;
        if (width <= 0) {
            for (int i = 0; i < TabCount(); ++i) {
                width = std::max(width, TitleWidth(i) + kTitlePadding);
            }
        }
        m_strip = Rect{m_rect.left, m_rect.top, m_rect.left + width, m_rect.bottom};
        // Tabs stack downward from tabpos, each starting its height plus tabspacing below the
        // previous one. A hidden tab gets an empty rectangle and takes no room.
        int y = m_rect.top + m_tabPos;
        for (int i = 0; i < TabCount(); ++i) {
            if (m_pages[static_cast<std::size_t>(i)]->HiddenTab()) {
                m_tabRects[static_cast<std::size_t>(i)] = Rect{};
                continue;
            }
            m_tabRects[static_cast<std::size_t>(i)] = Rect::FromSize(m_rect.left, y, width, height);
            y += height + m_tabSpacing;
        }
        // The frame starts framepos pixels right of the strip, clamped so it never starts past the
        // control's right edge.
        m_frame = Rect{std::min(m_strip.right + m_framePos, m_rect.right), m_rect.top, m_rect.right,
                       m_rect.bottom};
    } else {
        // In the top strip each tab has its own width. For example, tabpos 4, widths 80 and 60 and
        // spacing 2 put the tabs at left+4 and left+86.
        m_strip = Rect{m_rect.left, m_rect.top, m_rect.right, m_rect.top + height};
        int x = m_rect.left + m_tabPos;
        for (int i = 0; i < TabCount(); ++i) {
            if (m_pages[static_cast<std::size_t>(i)]->HiddenTab()) {
                m_tabRects[static_cast<std::size_t>(i)] = Rect{};
                continue;
            }
            const int width = m_tabWidth > 0 ? m_tabWidth : TitleWidth(i) + kTitlePadding;
            m_tabRects[static_cast<std::size_t>(i)] = Rect::FromSize(x, m_rect.top, width, height);
            x += width + m_tabSpacing;
        }
        // The frame starts framepos pixels below the strip, clamped to the control's bottom edge.
        m_frame = Rect{m_rect.left, std::min(m_strip.bottom + m_framePos, m_rect.bottom),
                       m_rect.right, m_rect.bottom};
    }
}

void CBkTabCtrl::OnPlacement(Point origin, int boxWidth, int boxHeight) {
    // The control itself, then the tabs; pages fill the frame and other
    // children are placed as in any container.
    CBkWindow::OnPlacement(origin, boxWidth, boxHeight);
    // Tab rectangles derive from m_rect, so they are laid out after the base placement. Pages are
    // then placed into the m_frame that LayOutTabs has just computed.
    LayOutTabs();
    for (const auto& child : Children()) {
        if (auto* page = dynamic_cast<CBkTab*>(child.get())) {
            page->OnPlacement(m_frame.TopLeft(), m_frame.Width(), m_frame.Height());
        } else {
            RepositionChild(child.get());
        }
    }
}

Rect CBkTabCtrl::TabRect(int index) const {
    return index >= 0 && index < static_cast<int>(m_tabRects.size())
               ? m_tabRects[static_cast<std::size_t>(index)]
               : Rect{};
}

int CBkTabCtrl::TabAt(Point p) const {
    // The first rectangle holding the point wins, in index order. The result is -1 when no tab
    // holds it.
    for (int i = 0; i < static_cast<int>(m_tabRects.size()); ++i) {
        if (m_tabRects[static_cast<std::size_t>(i)].Contains(p)) {
            return i;
        }
    }
    return -1;
}

int CBkTabCtrl::TabState(int index) const {
    const CBkTab* page = Page(index);
    if (page == nullptr) {
        return 0;
    }
    // Disabled outranks selected and hover, so a disabled selected tab is drawn in state 3.
    if (page->IsDisabledDeep()) {
        return 3;
    }
    if (index == m_curSel) {
        return 2;
    }
    return index == m_hover ? 1 : 0;
}

ElementHandle CBkTabCtrl::HitTest(Point point, bool onlyEnabled) {
    // The result is 0 outside the control, or when it is disabled and only enabled elements are
    // wanted.
    if (!m_rect.Contains(point) || (onlyEnabled && IsDisabledDeep())) {
        return 0;
    }
    // The strip belongs to the control: its tabs are not elements.
    if (!m_frame.Contains(point)) {
        // Points in the strip return the control's own handle, so mouse messages over the tabs
        // reach ProcessMessage. Only points inside the frame go on to the child elements.
        return m_handle;
    }
    return CBkDialog::HitTest(point, onlyEnabled);
}

void CBkTabCtrl::ShowSelectedPage() {
    for (int i = 0; i < TabCount(); ++i) {
        CBkTab* page = m_pages[static_cast<std::size_t>(i)];
        const bool show = i == m_curSel;
        // WM_SHOWWINDOW is sent only when a page's visibility must change, so pages already in the
        // right state get no message.
        if (page->IsVisible() != show) {
            page->SendElementMessage(platform::WM_SHOWWINDOW, show ? 1 : 0);
        }
    }
}

bool CBkTabCtrl::SetCurSel(int index, Notify notify) {
    if (index < 0 || index >= TabCount()) {
        return false;
    }
    // Selecting the current tab again succeeds without a notification or a repaint.
    if (index == m_curSel) {
        return true;
    }
    if (notify == Notify::Yes) {
        TabSelChangeNotify n;
        n.code = kNotifyTabSelChanging;
        n.itemId = static_cast<std::uint32_t>(m_id);
        n.oldSel = m_curSel;
        n.newSel = index;
        // The receiver may set veto to nonzero. The selection, the pages and the hover then stay
        // as they were.
        SendElementNotify(*this, n);
        if (n.veto != 0) {
            return false;
        }
    }
    m_curSel = index;
    ShowSelectedPage();
    // The selected tab never counts as under the mouse.
    if (m_hover == index) {
        SetHover(-1);
    }
    // With a fixed tabwidth, or with no `Selfont`, tab widths do not depend on which tab is
    // selected, so no relayout is needed.
    if (m_tabWidth <= 0 && m_selFont != 0) {
        LayOutTabs();  // the selected title's font may change the widths
    }
    NotifyInvalidate();
    return true;
}

void CBkTabCtrl::SetHover(int index) {
    if (index == m_hover) {
        return;
    }
    // The notification takes the old hover before m_hover changes.
    TabHoverNotify n;
    n.code = kNotifyTabHoverChanged;
    n.itemId = static_cast<std::uint32_t>(m_id);
    n.oldHover = m_hover;
    n.newHover = index;
    // Both the old and the new tab are repainted; an index of -1 gives an empty rectangle.
    for (int i : {m_hover, index}) {
        InvalidatePart(*this, TabRect(i));
    }
    // m_hover is updated before the notification is sent, so a handler that calls HoverTab sees
    // the new tab.
    m_hover = index;
    SendElementNotify(*this, n);
}

platform::LResult CBkTabCtrl::ProcessMessage(std::uint32_t message, platform::WParam wParam,
                                             platform::LParam lParam) {
    // The base class handles every message first. The three mouse messages are then marked handled
    // and answered 0; every other message returns the base result.
    const platform::LResult result = CBkDialog::ProcessMessage(message, wParam, lParam);
    switch (message) {
        case platform::WM_MOUSEMOVE: {
            int tab = TabAt(PointOf(lParam));
            // The selected tab and a disabled tab never count as hovered. TabState(-1) is 0, so a
            // point outside every tab keeps -1.
            if (tab == m_curSel || TabState(tab) == 3) {
                tab = -1;
            }
            SetHover(tab);
            break;
        }
        case platform::WM_MOUSELEAVE:
            SetHover(-1);
            break;
        case platform::WM_LBUTTONDOWN: {
            const int tab = TabAt(PointOf(lParam));
            // A click outside the tabs, or on the selected or a disabled tab, does nothing. Any
            // other click asks with a notification and may be vetoed.
            if (tab >= 0 && tab != m_curSel && TabState(tab) != 3) {
                SetCurSel(tab, Notify::Yes);
            }
            break;
        }
        default:
            return result;
    }
    m_messageHandled = true;
    return 0;
}

void CBkTabCtrl::DrawTitle(platform::DeviceContext& dc, int index, const Rect& tab) const {
    const CBkTab* page = Page(index);
    if (page == nullptr || page->Title().empty()) {
        return;
    }
    const BkStyle& style = BkStylePool::Instance().FindStyle(m_tabText);
    const int state = TabState(index);
    const std::uint16_t code = state == 2 && m_selFont != 0 ? m_selFont : style.font;
    // Colour priority is disabled, then selected (crPush), then hover (crHover). An unset colour
    // falls back to crText; if that is kNoColor too, the DC keeps its current colour.
    Colorref color = style.crText;
    if (state == 3) {
        color = style.crDisabled;
    } else if (state == 2 && style.crPush != kNoColor) {
        color = style.crPush;
    } else if (state == 1 && style.crHover != kNoColor) {
        color = style.crHover;
    }
    auto font = BkFontPool::Instance().GetFont(code, IsDpiScaled());
    // DcStateSaver restores the DC's font and colour when the method returns.
    const platform::DcStateSaver saved(dc);
    if (font) {
        dc.SetFont(font);
    }
    if (color != kNoColor) {
        dc.SetTextColor(color);
    }
    // Any nonzero text-x or text-y switches the title from centring to offsets from the tab's
    // top-left corner.
    const bool placed = m_textX != 0 || m_textY != 0;
    constexpr std::uint32_t kLine = platform::dt::kSingleLine | platform::dt::kNoPrefix;
    // Vertical drawing needs the font's line height. Without a font the title is drawn as one
    // line.
    if (m_vertFont != 0 && font) {
        // One character a line, top to bottom.
        const std::u16string& title = page->Title();
        const int lineHeight = font->GetMetrics().height;
        const int total = lineHeight * static_cast<int>(title.size());
        int y = placed ? tab.top + m_textY : tab.top + (tab.Height() - total) / 2;
        for (char16_t c : title) {
            Rect r{tab.left + (placed ? m_textX : 0), y, tab.right, y + lineHeight};
            dc.DrawText(std::u16string_view(&c, 1), r,
                        kLine | (placed ? platform::dt::kNoClip : platform::dt::kCenter));
            y += lineHeight;
        }
    } else if (placed) {
        Rect r{tab.left + m_textX, tab.top + m_textY, tab.right, tab.bottom};
        dc.DrawText(page->Title(), r, kLine);
    } else {
        Rect r = tab;
        dc.DrawText(page->Title(), r, kLine | platform::dt::kCenter | platform::dt::kVCenter);
    }
}

void CBkTabCtrl::OnPaint(platform::DeviceContext& dc) {
    const bool scaled = IsDpiScaled();
    // The frame is drawn first, so the tabs and pages are painted over it.
    if (!m_frameSkin.empty()) {
        DrawStretched(GetSkin(m_frameSkin), dc, m_frame, 0, scaled, m_alpha);
    }
    CBkSkinBase* tabSkin = GetSkin(m_tabSkin);
    CBkSkinBase* iconSkin = GetSkin(m_iconSkin);
    CBkSkinBase* splitter = GetSkin(m_splitterSkin);
    const Size splitterSize = GetSkinSize(splitter);
    // previous holds the last tab drawn, skipping hidden ones, so splitters appear only between
    // visible neighbours.
    int previous = -1;
    for (int i = 0; i < TabCount(); ++i) {
        const Rect tab = TabRect(i);
        if (tab.IsEmpty()) {
            continue;
        }
        if (splitter != nullptr && previous >= 0) {
            // Centred in the gap between this tab and the one before.
            const Rect before = TabRect(previous);
            Rect s;
            if (m_leftAligned) {
                const int mid = (before.bottom + tab.top) / 2;
                s = Rect::FromSize(tab.left, mid - splitterSize.cy / 2, tab.Width(),
                                   splitterSize.cy);
            } else {
                // For example, before.right 100, tab.left 104 and a splitter 6 pixels wide give
                // mid 102, so the splitter is drawn from x 99.
                const int mid = (before.right + tab.left) / 2;
                s = Rect::FromSize(mid - splitterSize.cx / 2, tab.top, splitterSize.cx,
                                   tab.Height());
            }
            DrawStretched(splitter, dc, s, 0, scaled, m_alpha);
        }
        // The tab skin's frame is chosen by TabState: 0 normal, 1 hover, 2 selected, 3 disabled.
        DrawStretched(tabSkin, dc, tab, TabState(i), scaled, m_alpha);
        if (iconSkin != nullptr) {
            const Size icon = GetSkinSize(iconSkin);
            // The icon skin's frame index is the tab index, so one icon skin holds a picture for
            // each tab.
            DrawStretched(iconSkin, dc,
                          Rect::FromSize(tab.left + m_iconX, tab.top + m_iconY, icon.cx, icon.cy),
                          i, scaled, m_alpha);
        }
        DrawTitle(dc, i, tab);
        previous = i;
    }
    // Children are painted last, so the shown page is drawn inside the frame over the frame skin.
    CBkDialog::OnPaint(dc);
}

}  // namespace zeph::ui
