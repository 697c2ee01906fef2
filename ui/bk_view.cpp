// Loading layer documents, laying out and painting the panels, and the
// element operations of screens.
#include "ui/bk_view.h"

#include <tinyxml2.h>

#include "base/ascii.h"
#include "base/format.h"
#include "base/strings.h"
#include "platform/windows/window.h"
#include "ui/bk_dpi.h"
#include "ui/bk_font.h"
#include "ui/bk_skin.h"
#include "ui/resource_locator.h"

namespace zeph::ui {

namespace {

// A missing attribute reads as 0, so every layer switch defaults to off.
int IntAttribute(const tinyxml2::XMLElement* e, const char* name) {
    const char* v = e->Attribute(name);
    return v != nullptr ? ParseCoordinate(v) : 0;
}

// Style bits the layer changes.
constexpr std::uint32_t kChildMask = 0x39F7FFFF;   // drops WS_POPUP and WS_SYSMENU
constexpr std::uint32_t kChildStyle = 0x46000000;  // WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN
constexpr std::uint32_t kResizable = 0x00070000;  // WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX
constexpr std::uint32_t kMaximizeBox = 0x00010000;
constexpr std::uint32_t kMinimizeBox = 0x00020000;
constexpr std::uint32_t kExAppWindow = 0x00040000;
constexpr std::uint32_t kExLayered = 0x00080000;
constexpr std::uint32_t kExToolTopmost = 0x00000088;
constexpr std::uint32_t kExEdges = 0x00000300;

}  // namespace

// The panels exist from construction on, so Header(), Body() and Footer() always have a panel
// behind them.
CBkViewImpl::CBkViewImpl(HostKind kind) : m_kind(kind) {
    ResetPanels();
}

CBkViewImpl::~CBkViewImpl() = default;

void CBkViewImpl::ResetPanels() {
    // New panels, so that nothing of the previous layout's panel markup
    // (class, colours, state) carries over.
    m_header = std::make_unique<CBkDialog>("header");
    m_body = std::make_unique<CBkDialog>("body");
    m_footer = std::make_unique<CBkDialog>("footer");
    // Fresh panels have neither a container nor a control creator, so both are set on every reset.
    for (CBkDialog* panel : {m_header.get(), m_body.get(), m_footer.get()}) {
        panel->SetContainer(this);
        panel->SetControlCreator(&m_creator);
    }
    m_hasHeader = m_hasBody = m_hasFooter = m_headerFills = false;
}

bool CBkViewImpl::LoadLayout(int number) {
    auto text = ResourceLocator::Instance().FindOne("xml", number);
    return text && LoadLayoutText(*text);
}

bool CBkViewImpl::LoadLayoutText(std::string_view utf8) {
    // Settings and panels are reset before parsing, so a failed load leaves the defaults, empty
    // panels and IsLoaded() false.
    m_layer = LayerSettings{};
    m_loaded = false;
    ResetPanels();

    tinyxml2::XMLDocument doc;
    if (doc.Parse(utf8.data(), utf8.size()) != tinyxml2::XML_SUCCESS) {
        return false;
    }
    const tinyxml2::XMLElement* layer = doc.RootElement();
    if (layer == nullptr || std::string_view(layer->Name()) != "layer") {
        return false;
    }

    LayerSettings& s = m_layer;
    if (const char* frame = layer->Attribute("frame")) {
        s.frame = frame;
    }
    if (const char* title = layer->Attribute("title")) {
        s.title = Utf8ToUtf16(title);
    }
    s.width = IntAttribute(layer, "width");
    s.height = IntAttribute(layer, "height");
    s.dpiAware = IntAttribute(layer, "dpiaware");
    // Only width and height are scaled; the minimum sizes below are stored as written.
    if (s.dpiAware != 0 && BkDpi::IsActive()) {
        s.width = BkDpi::Scale(s.width);
        s.height = BkDpi::Scale(s.height);
    }
    s.minWidth = IntAttribute(layer, "min_width");
    s.minHeight = IntAttribute(layer, "min_height");
    s.appWin = IntAttribute(layer, "appwin");
    if (s.appWin != 0) {
        s.exStyle |= kExAppWindow;
    }
    // A View host ignores "layered"; only ViewEx reads it.
    if (m_kind == HostKind::ViewEx) {
        s.layered = IntAttribute(layer, "layered");
        if (s.layered != 0) {
            s.exStyle |= kExLayered;
        }
    }
    s.child = IntAttribute(layer, "child");
    // "child" is read after "layered" so that, for ViewEx, it can cancel a layered request. The
    // style keeps only the bits kChildMask allows and gains the child bits.
    if (s.child != 0) {
        s.style = (s.style & kChildMask) | kChildStyle;
        if (m_kind == HostKind::ViewEx) {
            s.layered = 0;
            s.exStyle &= ~kExLayered;
        }
    } else {
        // holdsize, resize, noborder and nomove are read only for top-level layers; child layers
        // keep them at 0.
        s.holdSize = IntAttribute(layer, "holdsize");
        s.resize = IntAttribute(layer, "resize");
        // Without "resize" the maximize box is cleared and the minimize box is added, so the start
        // style's maximize box survives only in resizable layers.
        s.style =
            s.resize != 0 ? (s.style | kResizable) : ((s.style & ~kMaximizeBox) | kMinimizeBox);
        s.noBorder = IntAttribute(layer, "noborder");
        // Each top-level layer gets exactly one of the two extended style sets.
        s.exStyle |= s.noBorder != 0 ? kExToolTopmost : kExEdges;
        s.noMove = IntAttribute(layer, "nomove");
    }
    s.anim = IntAttribute(layer, "anim");

    struct PanelSpec {
        const char* tag;
        CBkDialog* panel;
        bool* present;
    };
    const PanelSpec panels[] = {
        {"header", m_header.get(), &m_hasHeader},
        {"footer", m_footer.get(), &m_hasFooter},
        {"body", m_body.get(), &m_hasBody},
    };
    for (const PanelSpec& p : panels) {
        // DPI awareness is set on every panel, whether the markup has it or not.
        p.panel->SetDpiAware(s.dpiAware != 0);
        const tinyxml2::XMLElement* markup = layer->FirstChildElement(p.tag);
        *p.present = markup != nullptr;
        if (markup == nullptr) {
            continue;
        }
        p.panel->Load(markup);
        const std::string_view tag = p.tag;
        if (tag == "body") {
            // The body's pos is replaced by the whole client area, whatever pos its markup gave.
            p.panel->SetAttribute("pos", "0,0,-0,-0", true);
            continue;
        }
        const int height = IntAttribute(markup, "height");
        // A header with height 40 gets "0,0,-0,40", and a footer with height 30 gets
        // "0,-30,-0,-0". A missing height gives 0.
        p.panel->SetAttribute(
            "pos", tag == "header" ? Format("0,0,-0,%d", height) : Format("0,-%d,-0,-0", height),
            true);
    }
    // A "full" height, in any case, makes the header fill the window, but only in a ViewEx layer
    // whose sole panel is the header.
    if (m_kind == HostKind::ViewEx && m_hasHeader && !m_hasBody && !m_hasFooter) {
        const char* height = layer->FirstChildElement("header")->Attribute("height");
        if (height != nullptr && AsciiEqualsIgnoreCase(height, "full")) {
            m_header->SetAttribute("pos", "0,0,-0,-0", true);
            m_headerFills = true;
        }
    }

    m_loaded = true;
    // Before the host window exists, the layout waits for the host to call LayoutPanels.
    // OnLayoutReloaded fires only for a reload into an existing window.
    if (m_hwnd != 0) {
        LayoutPanels(platform::GetClientRect(m_hwnd));
        OnLayoutReloaded();
    }
    return true;
}

void CBkViewImpl::LayoutPanels(const Rect& client) {
    // The client rectangle is kept even when it is empty, since painting draws the frame skin into
    // it.
    m_client = client;
    if (client.IsEmpty()) {
        return;
    }
    const int w = client.Width();
    const int h = client.Height();
    if (m_hasHeader) {
        m_header->OnPlacement(client.TopLeft(), w, h);
    }
    int footerTop = 0;
    int footerBottom = 0;
    if (m_hasFooter) {
        // The footer is placed twice: first over the whole client to get its height from its pos,
        // then moved so its bottom meets the client bottom at that height. For example, client (0,
        // 0, 200, 100) and a first rect with top 70 and bottom 100 place it at (0, 70) with height
        // 30.
        m_footer->OnPlacement(client.TopLeft(), w, h);
        const int t = m_footer->GetRect().top;
        const int b = m_footer->GetRect().bottom;
        m_footer->OnPlacement({client.left, t + client.bottom - b}, w, b - t);
        footerTop = m_footer->GetRect().top;
        footerBottom = m_footer->GetRect().bottom;
    }
    if (m_hasBody) {
        // The body starts at the header's bottom, or at 0 without a header, not at the client top.
        const int y = m_hasHeader ? m_header->GetRect().bottom : 0;
        // A header bottom of 40, a footer from 70 to 100 and a client bottom of 100 give 70 + 100
        // - 100 - 40 = 30. Without a footer both footer values are 0, so the body reaches the
        // client bottom.
        const int boxHeight = footerTop + client.bottom - footerBottom - y;
        m_body->OnPlacement({client.left, y}, w, boxHeight);
    }
    // Every layout ends with a full repaint.
    InvalidateAll();
}

void CBkViewImpl::Invalidate(const Rect& rect) {
    // Rectangles accumulate in the region until the next Paint, and OnInvalidated runs after every
    // addition, with or without a window.
    m_invalid.Add(rect);
    m_dirty = true;
    if (m_hwnd != 0) {
        platform::InvalidateRect(m_hwnd, &rect);
    }
    OnInvalidated();
}

void CBkViewImpl::InvalidateAll() {
    m_fullRepaint = true;
    m_dirty = true;
    if (m_hwnd != 0) {
        platform::InvalidateRect(m_hwnd, nullptr);
    }
    OnInvalidated();
}

void CBkViewImpl::Paint(platform::DeviceContext& dc) {
    // A pending full repaint throws the region away, and an empty region passes nullptr, which
    // paints without a clip.
    if (m_fullRepaint) {
        m_invalid.Clear();
    }
    PaintPanels(dc, m_invalid.IsEmpty() ? nullptr : &m_invalid);
    // After painting, the region and both flags start over empty.
    m_invalid.Clear();
    m_fullRepaint = false;
    m_dirty = false;
}

void CBkViewImpl::PaintPanels(platform::DeviceContext& dc, const Region* invalid) {
    platform::DcStateSaver saver(dc);
    // Font 0 is asked for in its DPI-scaled form only when the layer is DPI aware and scaling is
    // active.
    if (auto font = BkFontPool::Instance().GetFont(0, m_layer.dpiAware != 0 && BkDpi::IsActive())) {
        dc.SetFont(font);
    }
    dc.SetBackground(std::nullopt);
    if (invalid != nullptr) {
        dc.IntersectClip(*invalid);
    }
    if (!m_layer.frame.empty()) {
        // The frame skin is drawn first, at its natural size from the client's top-left, so the
        // panels paint over it; later panels likewise cover earlier ones where they overlap.
        DrawNatural(GetSkin(m_layer.frame), dc, m_client, 0, 255);
    }
    if (m_hasHeader && m_header->IsVisible()) {
        m_header->Paint(dc, invalid);
    }
    if (m_hasBody && m_body->IsVisible()) {
        m_body->Paint(dc, invalid);
    }
    if (m_hasFooter && m_footer->IsVisible()) {
        m_footer->Paint(dc, invalid);
    }
}

ElementHandle CBkViewImpl::HitTestPanels(Point point, bool onlyEnabled) {
    struct Panel {
        bool present;
        CBkDialog* dlg;
    };
    // Panels are tried in order and the first hit wins. A panel absent from the layout or hidden
    // is skipped, and 0 means nothing was hit.
    for (const Panel& p : {Panel{m_hasHeader, m_header.get()}, Panel{m_hasBody, m_body.get()},
                           Panel{m_hasFooter, m_footer.get()}}) {
        if (p.present && p.dlg->IsVisible()) {
            if (ElementHandle hit = p.dlg->HitTest(point, onlyEnabled)) {
                return hit;
            }
        }
    }
    return 0;
}

CBkWindow* CBkViewImpl::FindElementById(int id) {
    // The first panel holding the id wins, in the order header, body, footer; the presence flags
    // are not consulted.
    for (CBkDialog* panel : {m_header.get(), m_body.get(), m_footer.get()}) {
        if (CBkWindow* found = panel->FindChildById(id)) {
            return found;
        }
    }
    return nullptr;
}

bool CBkViewImpl::SetElementText(int id, std::u16string_view text) {
    CBkWindow* e = FindElementById(id);
    if (e == nullptr) {
        return false;
    }
    // Invalidating before and after the change repaints both the old and the new area, since the
    // text may resize the element.
    e->NotifyInvalidate();
    e->SetText(std::u16string(text));
    const bool contentSized = e->WidthMode() == SizeMode::FromPosOrContent ||
                              e->HeightMode() == SizeMode::FromPosOrContent;
    // Only elements sized from their content, and with a pos of other than four values, are
    // resized.
    if (contentSized && e->Pos().count != 4) {
        // Left and top stay; the right and bottom edges follow the text.
        if (CBkDialog* parent = e->Parent()) {
            // The parent repositions the child from its pos, then the old left and top are
            // restored with the new size. For example, old (10, 10, 60, 30) and a new 80 x 20
            // rectangle give (10, 10, 90, 30).
            const Rect old = e->GetRect();
            parent->RepositionChild(e);
            Rect r = e->GetRect();
            e->SetRect(Rect{old.left, old.top, old.left + r.Width(), old.top + r.Height()});
        } else {
            // Without a parent, the size is measured with no limit and applied from the old
            // top-left.
            const Size s = e->CalcSize(std::nullopt);
            const Rect old = e->GetRect();
            e->SetRect(Rect::FromSize(old.left, old.top, s.cx, s.cy));
        }
    }
    e->NotifyInvalidate();
    return true;
}

bool CBkViewImpl::SetElementAttribute(int id, std::string_view name, std::string_view value) {
    CBkWindow* e = FindElementById(id);
    if (e == nullptr) {
        return false;
    }
    // Old and new areas are both invalidated, as for text, and the attribute is applied with
    // loading set to false.
    e->NotifyInvalidate();
    e->SetAttribute(name, value, false);
    e->NotifyInvalidate();
    return true;
}

bool CBkViewImpl::SetElementStringAttribute(int id, std::string_view name,
                                            std::u16string_view value) {
    // The value is converted to UTF-8, then takes the same path as SetElementAttribute.
    return SetElementAttribute(id, name, Utf16ToUtf8(value));
}

bool CBkViewImpl::SetElementVisible(int id, bool visible) {
    CBkWindow* e = FindElementById(id);
    if (e == nullptr) {
        return false;
    }
    // Visibility goes to the element as a WM_SHOWWINDOW message with 1 or 0.
    e->SendElementMessage(platform::WM_SHOWWINDOW, visible ? 1 : 0);
    // Hidden or shown, its area must be drawn again.
    RequestRepaint(e->GetRect());
    return true;
}

bool CBkViewImpl::SetElementCheck(int id, bool checked) {
    CBkWindow* e = FindElementById(id);
    if (e == nullptr) {
        return false;
    }
    // Only the checked bit is set or cleared, and other state bits stay.
    e->ModifyState(checked ? kStateChecked : 0, checked ? 0 : kStateChecked);
    e->NotifyInvalidate();
    return true;
}

bool CBkViewImpl::GetElementCheck(int id) {
    CBkWindow* e = FindElementById(id);
    // An unknown id reads as unchecked.
    return e != nullptr && (e->State() & kStateChecked) != 0;
}

}  // namespace zeph::ui
