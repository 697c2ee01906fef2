// The skin table and the calls on skins.
#include "ui/bk_skin.h"

#include <tinyxml2.h>

namespace zeph::ui {

// The image load runs at most once per skin: a failed LoadImage is remembered, and every later
// call returns false without trying again.
bool CBkSkinBase::EnsureLoaded() {
    if (!m_loadTried) {
        m_loadTried = true;
        m_loaded = LoadImage();
    }
    return m_loaded;
}

int SubImageIndex(int state, int count) {
    // Counts of 0 or 1 and the state -1 all map to index 0, which also keeps the modulo below from
    // dividing by zero.
    if (count <= 1 || state == -1) {
        return 0;
    }
    // Adding the count before the second modulo folds negative states into range: state -4 with
    // count 3 gives -4 % 3 = -1, then (-1 + 3) % 3 = 2.
    return ((state % count) + count) % count;
}

BkSkinPool& BkSkinPool::Instance() {
    static BkSkinPool pool;
    return pool;
}

// Returns false only when the text does not parse or the root is not "skins". Entries without a
// name, with a name already taken or with a tag CreateSkin rejects are skipped, and the result is
// still true.
bool BkSkinPool::LoadDocument(std::string_view utf8) {
    tinyxml2::XMLDocument doc;
    if (doc.Parse(utf8.data(), utf8.size()) != tinyxml2::XML_SUCCESS) {
        return false;
    }
    const tinyxml2::XMLElement* root = doc.RootElement();
    if (root == nullptr || std::string_view(root->Name()) != "skins") {
        return false;
    }
    for (const auto* e = root->FirstChildElement(); e != nullptr; e = e->NextSiblingElement()) {
        const char* name = e->Attribute("name");
        // The transparent hash lets the lookup take the raw name without building a std::string.
        if (name == nullptr || m_skins.contains(std::string_view(name))) {
            continue;
        }
        auto skin = CreateSkin(e->Name());
        if (!skin) {
            continue;
        }
        // Only the markup is read here; the image itself waits for EnsureLoaded.
        skin->Load(e);
        m_skins.emplace(name, std::move(skin));
    }
    return true;
}

CBkSkinBase* BkSkinPool::Find(std::string_view name) const {
    auto it = m_skins.find(name);
    return it == m_skins.end() ? nullptr : it->second.get();
}

// The load result is not checked, so a skin whose image failed is still returned; the draw calls
// test EnsureLoaded again and then draw nothing.
CBkSkinBase* GetSkin(std::string_view name) {
    if (name.empty()) {
        return nullptr;
    }
    CBkSkinBase* skin = BkSkinPool::Instance().Find(name);
    if (skin != nullptr) {
        skin->EnsureLoaded();
    }
    return skin;
}

Size GetSkinSize(const CBkSkinBase* skin) {
    return skin != nullptr ? skin->GetSkinSize() : Size{};
}

bool IgnoresState(const CBkSkinBase* skin) {
    return skin == nullptr || skin->IgnoresState();
}

void DrawStretched(CBkSkinBase* skin, platform::DeviceContext& dc, const Rect& rect, int state,
                   bool dpiScaled, std::uint8_t opacity) {
    if (skin != nullptr && skin->EnsureLoaded() && !rect.IsEmpty()) {
        skin->DrawStretched(dc, rect, state, dpiScaled, opacity);
    }
}

void DrawNatural(CBkSkinBase* skin, platform::DeviceContext& dc, const Rect& rect, int state,
                 std::uint8_t opacity) {
    if (skin != nullptr && skin->EnsureLoaded()) {
        skin->DrawNatural(dc, rect, state, opacity);
    }
}

void DrawSkinFrame(CBkSkinBase* skin, platform::DeviceContext& dc, const Rect& outer) {
    const Size s = GetSkinSize(skin);
    // A skin 10 wide gives b = 4 and a middle strip of 2, and a width of 11 gives b = 4 and a
    // strip of 3. A missing skin has width 0, so b = -1 and nothing is drawn.
    const int b = (s.cx - 2) / 2;
    if (skin == nullptr || b <= 0 || s.cy < 2 * b || outer.IsEmpty()) {
        return;
    }
    const int midW = s.cx - 2 * b;
    const int midH = s.cy - 2 * b;
    const int l = outer.left;
    const int t = outer.top;
    const int r = outer.right;
    const int bt = outer.bottom;
    struct Piece {
        Rect source;
        Rect dest;
    };
    // Corners are copied at b x b and the side strips are stretched between them; the centre of
    // the skin is never drawn. With b = 4 and outer (0, 0, 100, 50), the top strip goes from
    // source x 4, 2 wide, to dest (4, 0, 96, 4).
    const Piece pieces[] = {
        {Rect::FromSize(0, 0, b, b), {l, t, l + b, t + b}},
        {Rect::FromSize(s.cx - b, 0, b, b), {r - b, t, r, t + b}},
        {Rect::FromSize(0, s.cy - b, b, b), {l, bt - b, l + b, bt}},
        {Rect::FromSize(s.cx - b, s.cy - b, b, b), {r - b, bt - b, r, bt}},
        {Rect::FromSize(b, 0, midW, b), {l + b, t, r - b, t + b}},
        {Rect::FromSize(b, s.cy - b, midW, b), {l + b, bt - b, r - b, bt}},
        {Rect::FromSize(0, b, b, midH), {l, t + b, l + b, bt - b}},
        {Rect::FromSize(s.cx - b, b, b, midH), {r - b, t + b, r, bt - b}},
    };
    for (const Piece& p : pieces) {
        // An outer rectangle narrower or shorter than 2b makes the side destinations empty, so
        // only the corners are drawn.
        if (!p.source.IsEmpty() && !p.dest.IsEmpty()) {
            skin->DrawPart(dc, p.source, p.dest, 255);
        }
    }
}

}  // namespace zeph::ui
