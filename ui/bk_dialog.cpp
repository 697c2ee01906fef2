// Containers: children, placement, hit testing, painting.
#include "ui/bk_dialog.h"

#include <tinyxml2.h>

#include "ui/bk_controls.h"
#include "ui/bk_font.h"
#include "ui/bk_style.h"

namespace zeph::ui {

CBkDialog::~CBkDialog() = default;

// If the element's own load fails, no children are made. The children come from the element's
// child elements.
bool CBkDialog::Load(const tinyxml2::XMLElement* xml) {
    if (!CBkWindow::Load(xml)) {
        return false;
    }
    LoadChildren(xml->FirstChildElement());
    return true;
}

// The base class answers first, so onlydrawchild is only read when the base does not know the
// name. Any non-zero number turns it on.
AttrResult CBkDialog::SetAttribute(std::string_view name, std::string_view value, bool loading) {
    const AttrResult base = CBkWindow::SetAttribute(name, value, loading);
    if (base != AttrResult::Unknown) {
        return base;
    }
    if (name == "onlydrawchild") {
        m_onlyDrawChild = ParseInt(value);
        return AttrResult::Repaint;
    }
    return AttrResult::Unknown;
}

// Each child's own SetContainer passes the container further down.
void CBkDialog::SetContainer(IContainer* container) {
    CBkWindow::SetContainer(container);
    for (auto& child : m_children) {
        child->SetContainer(container);
    }
}

// Only the children are synced, not the container itself.
void CBkDialog::SyncRealWindow() {
    for (auto& child : m_children) {
        child->SyncRealWindow();
    }
}

// The sync runs after the base handling, so the children see the container's new shown state.
platform::LResult CBkDialog::ProcessMessage(std::uint32_t message, platform::WParam wParam,
                                            platform::LParam lParam) {
    const platform::LResult result = CBkWindow::ProcessMessage(message, wParam, lParam);
    if (message == platform::WM_SHOWWINDOW) {
        SyncRealWindow();
    }
    return result;
}

void CBkDialog::DestroyChildren() {
    m_children.clear();
}

// Parent and container are set before Load, so they are in place while the child reads its markup
// and makes its own children. Load's result is ignored, so a child whose load fails is still kept.
void CBkDialog::LoadChildren(const tinyxml2::XMLElement* first) {
    DestroyChildren();
    for (const auto* e = first; e != nullptr; e = e->NextSiblingElement()) {
        auto child = CreateChild(e->Name());
        if (!child) {
            continue;
        }
        child->SetParent(this);
        child->SetContainer(m_container);
        child->Load(e);
        m_children.push_back(std::move(child));
    }
}

// The container's own tags are tried without `extended`. A container made here gets the same
// creator, so creator tags keep working at every depth.
std::unique_ptr<CBkWindow> CBkDialog::CreateChild(std::string_view tag) {
    auto child = CreateEngineElement(tag, false);
    if (child) {
        // New containers of this level take the creator along.
        if (child->IsContainer()) {
            // The cast relies on IsContainer being true only for CBkDialog and its subclasses.
            static_cast<CBkDialog*>(child.get())->SetControlCreator(m_creator);
        }
        return child;
    }
    return m_creator != nullptr ? m_creator->CreateElement(tag) : nullptr;
}

// The child is neither loaded nor placed here. Being appended, it is drawn last and hit-tested
// first within its floating group.
CBkWindow* CBkDialog::AddChild(std::unique_ptr<CBkWindow> child) {
    if (!child) {
        return nullptr;
    }
    child->SetParent(this);
    child->SetContainer(m_container);
    m_children.push_back(std::move(child));
    return m_children.back().get();
}

// Only direct children are searched. Erasing destroys the child, so the pointer dangles
// afterwards.
bool CBkDialog::RemoveChild(CBkWindow* child) {
    auto it = std::find_if(m_children.begin(), m_children.end(),
                           [&](const auto& c) { return c.get() == child; });
    if (it == m_children.end()) {
        return false;
    }
    m_children.erase(it);
    return true;
}

// Only the first direct child with the id is removed.
bool CBkDialog::RemoveChildById(int id) {
    auto it = std::find_if(m_children.begin(), m_children.end(),
                           [&](const auto& c) { return c->Id() == id; });
    if (it == m_children.end()) {
        return false;
    }
    m_children.erase(it);
    return true;
}

// All direct children are checked before any nested container. A direct child therefore wins over
// a deeper match inside an earlier child container.
CBkWindow* CBkDialog::FindChildById(int id) {
    for (auto& child : m_children) {
        if (child->Id() == id) {
            return child.get();
        }
    }
    for (auto& child : m_children) {
        if (child->IsContainer()) {
            if (CBkWindow* found = static_cast<CBkDialog*>(child.get())->FindChildById(id)) {
                return found;
            }
        }
    }
    return nullptr;
}

Rect CBkDialog::GetChildrenBounds() const {
    Rect bounds;
    for (const auto& child : m_children) {
        bounds = bounds.Union(child->GetRect());
    }
    return bounds;
}

Rect CBkDialog::InnerBox() const {
    const BkStyle& style = Style();
    return m_rect.Deflate(style.xMargin, style.yMargin);
}

// A child without a position sits at the inner box's top-left corner. The box size is passed so
// the child can size itself within it.
void CBkDialog::RepositionChild(CBkWindow* child) {
    const Rect box = InnerBox();
    Point origin{box.left, box.top};
    if (child->Pos().count != 0) {
        origin = PosOrigin(child->Pos(), box);
    }
    child->OnPlacement(origin, box.Width(), box.Height());
}

void CBkDialog::RepositionChildren() {
    for (auto& child : m_children) {
        RepositionChild(child.get());
    }
}

// The container places itself first so that InnerBox uses the new rectangle, then it places its
// children.
void CBkDialog::OnPlacement(Point origin, int boxWidth, int boxHeight) {
    CBkWindow::OnPlacement(origin, boxWidth, boxHeight);
    RepositionChildren();
}

// With onlydrawchild set, the container takes every hit inside it and its children are never
// tested. A point inside that misses every child also returns the container's own handle.
ElementHandle CBkDialog::HitTest(Point point, bool onlyEnabled) {
    if (!m_rect.Contains(point) || (onlyEnabled && IsDisabledDeep())) {
        return 0;
    }
    if (m_onlyDrawChild != 0) {
        return m_handle;
    }
    // Floating children first, then the others; the last drawn first.
    for (bool floating : {true, false}) {
        for (auto it = m_children.rbegin(); it != m_children.rend(); ++it) {
            CBkWindow* child = it->get();
            if (child->IsFloat() != floating || !child->IsVisible() || child->IsTransparent()) {
                continue;
            }
            if (ElementHandle hit = child->HitTest(point, onlyEnabled)) {
                return hit;
            }
        }
    }
    return m_handle;
}

// OnPaint takes only the context, so the invalid region is kept here for it to pass on to the
// children. It is cleared once the base paint returns.
void CBkDialog::Paint(platform::DeviceContext& dc, const Region* invalid) {
    m_paintInvalid = invalid;
    CBkWindow::Paint(dc, invalid);
    m_paintInvalid = nullptr;
}

// The container's own content is painted before the font and text colour are set. The saver
// restores the context when the scope ends. Children paint in document order, so later ones cover
// earlier ones.
void CBkDialog::OnPaint(platform::DeviceContext& dc) {
    CBkWindow::OnPaint(dc);
    const BkStyle& style = Style();
    platform::DcStateSaver saver(dc);
    if (auto font = BkFontPool::Instance().GetFont(style.font, IsDpiScaled())) {
        dc.SetFont(font);
    }
    if (style.crText != kNoColor) {
        dc.SetTextColor(style.crText);
    }
    for (auto& child : m_children) {
        if (child->IsVisible()) {
            child->Paint(dc, m_paintInvalid);
        }
    }
}

// A container made here uses this creator for its own children. A tag the engine does not know
// goes to the screen's creator, or gives nullptr when there is none.
std::unique_ptr<CBkWindow> CBkControlCreator::CreateElement(std::string_view tag) {
    auto element = CreateEngineElement(tag, true);
    if (element) {
        if (element->IsContainer()) {
            static_cast<CBkDialog*>(element.get())->SetControlCreator(this);
        }
        return element;
    }
    return m_screen != nullptr ? m_screen->CreateElement(tag) : nullptr;
}

}  // namespace zeph::ui
