// Control tests: a layout in a view whose host window is a headless window
// that records the notifications a screen gets, and a mouse that reaches
// elements the way the top-level host routes it (the hot element, the
// pushed element, hover and pushed bits, leave messages).
#pragma once

#include <functional>
#include <vector>

#include "platform/windows/window.h"
#include "tests/ui/ui_fixture.h"
#include "ui/controls/control_notify.h"

namespace zeph::test {

using platform::Point;
using platform::Rect;

// One received notification with the fields of its code's record.
struct Notice {
    std::uint32_t code = 0;
    std::uint32_t itemId = 0;
    std::uintptr_t idFrom = 0;
    std::string tag;
    ui::TabSelChangeNotify tab;
    ui::TabHoverNotify tabHover;
    ui::SliderNotify slider;
    ui::ListEventNotify list;
};

class ControlTest : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        platform::InitWindowSystem(platform::BackendKind::Headless);
        platform::WindowParams p;
        p.rect = {0, 0, 400, 300};
        p.style = platform::WS_POPUP | platform::WS_VISIBLE;
        p.proc = [this](platform::WindowHandle h, std::uint32_t m, platform::WParam w,
                        platform::LParam l) -> platform::LResult {
            if (m == platform::WM_NOTIFY) {
                auto* n = reinterpret_cast<ui::ElementNotify*>(l);
                if (onNotify) {
                    onNotify(*n);
                }
                Record(*n);
                return 0;
            }
            if (m >= platform::WM_USER) {
                messages.push_back({m, w, l});
                return 0;
            }
            return platform::DefWindowProc(h, m, w, l);
        };
        hwnd = platform::CreateWindow(p);
        ASSERT_NE(hwnd, 0u);
        view.SetHostWindow(hwnd);
    }
    void TearDown() override { platform::DestroyWindow(hwnd); }

    // Loads `<body>` markup and lays it out in a w x h client area.
    void LoadBody(std::string_view body, int w = 200, int h = 100) {
        ASSERT_TRUE(view.LoadLayoutText(Layer("<body>" + std::string(body) + "</body>")));
        client = {0, 0, w, h};
        view.LayoutPanels(client);
    }
    // Everything painted over white.
    platform::Bitmap Paint() {
        platform::Bitmap b(client.Width(), client.Height());
        b.Clear(kWhite);
        view.InvalidateAll();
        platform::DeviceContext dc(b);
        view.Paint(dc);
        return b;
    }
    template <typename T = ui::CBkWindow>
    T* Element(int id) {
        auto* e = dynamic_cast<T*>(view.FindElementById(id));
        EXPECT_NE(e, nullptr) << "element " << id;
        return e;
    }

    // ------------------------------------------------------------ mouse

    static platform::LParam At(Point p) { return platform::MakeLParam(p.x, p.y); }
    ui::CBkWindow* Hot() { return ui::BkHandleMap::Find(m_hot); }

    void Move(Point p) {
        m_mouse = p;
        if (m_held && m_pushed != 0) {
            // A held button keeps the moves with the pushed element.
            if (ui::CBkWindow* e = ui::BkHandleMap::Find(m_pushed)) {
                e->SendElementMessage(platform::WM_MOUSEMOVE, platform::MK_LBUTTON, At(p));
            }
            return;
        }
        const ui::ElementHandle hit = view.HitTestPanels(p);
        ui::CBkWindow* e = ui::BkHandleMap::Find(hit);
        if (e != nullptr && !e->IsDisabledDeep()) {
            e->SendElementMessage(platform::WM_MOUSEMOVE, 0, At(p));
        }
        if (hit != m_hot) {
            LoseHot();
            m_hot = hit;
            if (e != nullptr) {
                const std::uint32_t old = e->ModifyState(ui::kStateHover, 0);
                if (e->NeedsRedrawOnStateChange(old)) {
                    e->NotifyInvalidate();
                }
            }
        }
    }
    void Down(Point p) {
        m_mouse = p;
        const ui::ElementHandle hit = view.HitTestPanels(p);
        ui::CBkWindow* e = ui::BkHandleMap::Find(hit);
        if (e == nullptr || e->IsDisabledDeep()) {
            return;
        }
        m_held = true;
        m_hot = m_pushed = hit;
        const std::uint32_t old = e->ModifyState(ui::kStatePushed | ui::kStateHover, 0);
        if (e->NeedsRedrawOnStateChange(old)) {
            e->NotifyInvalidate();
        }
        e->SendElementMessage(platform::WM_LBUTTONDOWN, platform::MK_LBUTTON, At(p));
    }
    void Up(Point p) {
        m_mouse = p;
        m_held = false;
        ui::CBkWindow* e = ui::BkHandleMap::Find(std::exchange(m_pushed, 0));
        if (e == nullptr) {
            return;
        }
        const std::uint32_t old = e->ModifyState(0, ui::kStatePushed);
        if (e->NeedsRedrawOnStateChange(old)) {
            e->NotifyInvalidate();
        }
        if (view.HitTestPanels(p) == e->Handle()) {
            e->SendElementMessage(platform::WM_LBUTTONUP, 0, At(p));
        } else {
            LoseHot();
            m_hot = 0;
        }
    }
    void Click(Point p) {
        Move(p);
        Down(p);
        Up(p);
    }
    void Leave() {
        LoseHot();
        m_hot = 0;
    }
    // Right button, double click and wheel go to the element under the
    // mouse (the wheel to the hot one).
    void Send(std::uint32_t message, Point p, platform::WParam wParam = 0) {
        if (ui::CBkWindow* e = ui::BkHandleMap::Find(view.HitTestPanels(p))) {
            e->SendElementMessage(message, wParam, At(p));
        }
    }
    void Wheel(int notches) {
        if (ui::CBkWindow* e = Hot()) {
            const auto delta = static_cast<std::uint16_t>(static_cast<std::int16_t>(notches * 120));
            e->SendElementMessage(platform::WM_MOUSEWHEEL, platform::WParam{delta} << 16,
                                  At(m_mouse));
        }
    }

    std::vector<Notice> TakeNotices() { return std::exchange(notices, {}); }
    std::vector<Notice> NoticesOf(std::uint32_t code) const {
        std::vector<Notice> out;
        for (const Notice& n : notices) {
            if (n.code == code) {
                out.push_back(n);
            }
        }
        return out;
    }

    ui::CBkViewImpl view{ui::HostKind::ViewEx};
    platform::WindowHandle hwnd = 0;
    Rect client{0, 0, 200, 100};
    std::vector<Notice> notices;
    // Private messages the host window got (WM_USER and above).
    struct Posted {
        std::uint32_t message;
        platform::WParam wParam;
        platform::LParam lParam;
    };
    std::vector<Posted> messages;
    // Called with every notification before it is recorded (a screen's
    // answer: a veto, an adjusted value).
    std::function<void(ui::ElementNotify&)> onNotify;

  private:
    void LoseHot() {
        if (ui::CBkWindow* old = ui::BkHandleMap::Find(m_hot)) {
            const std::uint32_t before = old->ModifyState(0, ui::kStateHover);
            if (old->NeedsRedrawOnStateChange(before)) {
                old->NotifyInvalidate();
            }
            old->SendElementMessage(platform::WM_MOUSELEAVE);
        }
    }
    void Record(const ui::ElementNotify& n) {
        Notice r;
        r.code = n.code;
        r.itemId = n.itemId;
        r.idFrom = n.idFrom;
        r.tag = n.tagName != nullptr ? n.tagName : "";
        switch (n.code) {
            case ui::kNotifyTabSelChanging:
                r.tab = static_cast<const ui::TabSelChangeNotify&>(n);
                break;
            case ui::kNotifyTabHoverChanged:
                r.tabHover = static_cast<const ui::TabHoverNotify&>(n);
                break;
            case ui::kNotifySliderChanged:
            case ui::kNotifySliderChanging:
                r.slider = static_cast<const ui::SliderNotify&>(n);
                break;
            case ui::kNotifyListEvent:
                r.list = static_cast<const ui::ListEventNotify&>(n);
                break;
            default:
                break;
        }
        notices.push_back(std::move(r));
    }

    ui::ElementHandle m_hot = 0;
    ui::ElementHandle m_pushed = 0;
    bool m_held = false;
    Point m_mouse;
};

// Pixels of `b` inside `r` that differ from `background`.
inline int CountInk(const platform::Bitmap& b, const Rect& r, std::uint32_t background = kWhite) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y) {
        for (int x = r.left; x < r.right; ++x) {
            n += b.Pixel(x, y) != background ? 1 : 0;
        }
    }
    return n;
}

// Whether some pixel in `r` is close to the colour (anti-aliased text keeps
// its colour only in the middle of strokes).
inline bool HasColor(const platform::Bitmap& b, const Rect& r, std::uint32_t argb,
                     int tolerance = 40) {
    for (int y = r.top; y < r.bottom; ++y) {
        for (int x = r.left; x < r.right; ++x) {
            const std::uint32_t p = b.Pixel(x, y);
            bool close = true;
            for (int shift : {16, 8, 0}) {
                const int d = static_cast<int>((p >> shift) & 0xFF) -
                              static_cast<int>((argb >> shift) & 0xFF);
                close = close && std::abs(d) <= tolerance;
            }
            if (close) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace zeph::test
