// The scrolling container.
#include "ui/controls/scroll_dlg.h"

#include <algorithm>

#include "ui/controls/paint_clip.h"
#include "ui/notation.h"

namespace zeph::ui {

// The bar is not one of the children, so it is created and wired here: the parent links it into
// the element tree and the owner is this container, so its position changes come back through
// OnScrollPos. Its place "-4,0,-0,-0" is applied as loaded attribute data.
CBKScrollDlg::CBKScrollDlg() : CBkDialog("scrolldlg"), m_bar(std::make_unique<CBkScrollBar>()) {
    m_bar->SetParent(this);
    m_bar->SetOwner(this);
    m_bar->SetAttribute("pos", "-4,0,-0,-0", true);
}

CBKScrollDlg::~CBKScrollDlg() = default;

AttrResult CBKScrollDlg::SetAttribute(std::string_view name, std::string_view value, bool loading) {
    // The base class sees every attribute first; only names it leaves unknown are handled here.
    const AttrResult base = CBkDialog::SetAttribute(name, value, loading);
    if (base != AttrResult::Unknown) {
        return base;
    }
    if (name == "height") {
        // Negative heights are clamped to 0, which selects the automatic height measured in
        // LayOutContent. While loading, the layout waits for the first placement.
        m_height = std::max(0, ParseCoordinate(value));
        if (!loading) {
            LayOutContent();
        }
        return AttrResult::Layout;
    }
    return AttrResult::Unknown;
}

void CBKScrollDlg::SetContainer(IContainer* container) {
    CBkDialog::SetContainer(container);
    // The bar is not reached through the children, so it must be given the container separately or
    // it could not invalidate or capture.
    m_bar->SetContainer(container);
}

void CBKScrollDlg::OnPlacement(Point origin, int boxWidth, int boxHeight) {
    // CBkWindow's placement is called directly rather than CBkDialog's; the children are placed by
    // LayOutContent with the scroll offset applied.
    CBkWindow::OnPlacement(origin, boxWidth, boxHeight);
    m_bar->OnPlacement(PosOrigin(m_bar->Pos(), m_rect), m_rect.Width(), m_rect.Height());
    LayOutContent();
}

void CBKScrollDlg::LayOutContent() {
    const Rect box = InnerBox();
    // Each child gets a box of the inner width that starts `pos` pixels above the inner box. For
    // example, with box.top 100 and pos 30, the content origin is 70.
    const int pos = m_bar->Position();
    auto place = [&](int height) {
        for (const auto& child : Children()) {
            child->OnPlacement(PosOrigin(child->Pos(), Rect::FromSize(box.left, box.top - pos,
                                                                      box.Width(), height)),
                               box.Width(), height);
        }
    };
    if (m_height > 0) {
        m_contentHeight = m_height;
        place(m_height);
    } else {
        // As high as the children reach when laid out in the visible box.
        place(box.Height());
        // The content height is measured from the content origin down to the lowest child bottom.
        // With origin 70 and a lowest bottom of 370, it is 300.
        int bottom = box.top - pos;
        for (const auto& child : Children()) {
            bottom = std::max(bottom, child->GetRect().bottom);
        }
        m_contentHeight = bottom - (box.top - pos);
    }
    // The bar may clamp the position to the new content and visible heights, so it is read back
    // before invalidating.
    m_bar->SetScrollInfo(m_contentHeight, box.Height(), pos);
    if (m_bar->Position() != pos) {
        LayOutContent();  // the content got shorter: the position moved back
        return;
    }
    NotifyInvalidate();
}

void CBKScrollDlg::SetScrollPos(int pos) {
    // The requested position goes through the bar, which may clamp it; the layout then uses
    // whatever position the bar holds.
    m_bar->SetScrollInfo(m_contentHeight, InnerBox().Height(), pos);
    LayOutContent();
}

void CBKScrollDlg::OnScrollPos(CBkScrollBar&, int) {
    LayOutContent();
}

ElementHandle CBKScrollDlg::HitTest(Point point, bool onlyEnabled) {
    if (!m_rect.Contains(point) || (onlyEnabled && IsDisabledDeep())) {
        return 0;
    }
    // The bar is drawn over the content, so it is tested before the children.
    if (const ElementHandle bar = m_bar->HitTest(point, onlyEnabled)) {
        return bar;
    }
    return CBkDialog::HitTest(point, onlyEnabled);
}

void CBKScrollDlg::OnPaint(platform::DeviceContext& dc) {
    {
        platform::DcStateSaver saver(dc);
        ClipToRect(dc, m_rect);
        // The content is clipped to the container; the saved state is restored before the bar is
        // painted on top.
        CBkDialog::OnPaint(dc);
    }
    m_bar->Paint(dc, nullptr);
}

platform::LResult CBKScrollDlg::ProcessMessage(std::uint32_t message, platform::WParam wParam,
                                               platform::LParam lParam) {
    if (message == platform::WM_MOUSEWHEEL) {
        // Over its empty parts the container has the wheel: its bar scrolls.
        return m_bar->ProcessMessage(message, wParam, lParam);
    }
    return CBkDialog::ProcessMessage(message, wParam, lParam);
}

}  // namespace zeph::ui
