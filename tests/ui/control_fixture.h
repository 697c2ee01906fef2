// Control tests: a layout in a real top-level host on the headless backend.
// The mouse is injected and routed by the host as in the program (over,
// down, away, back, up); the host records every notification a screen gets
// (a test may answer them, e.g. with a veto) and every repaint an element
// asks for; pictures are the host's back buffer.
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "platform/windows/input.h"
#include "platform/windows/window.h"
#include "tests/ui/host_fixture.h"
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

// A private message the screen got (WM_USER up to WM_APP).
struct Posted {
    std::uint32_t message;
    platform::WParam wParam;
    platform::LParam lParam;
};

class ControlHost : public ui::CBkDialogViewEx {
  public:
    // Called with every notification before it is recorded: a screen's
    // answer (a veto, an adjusted value).
    std::function<void(ui::ElementNotify&)> onNotify;
    std::vector<Notice> notices;
    std::vector<Posted> messages;
    // Rectangles elements asked to repaint.
    std::vector<Rect> repaints;

    void RequestRepaint(const Rect& rect) override {
        repaints.push_back(rect);
        CBkDialogViewEx::RequestRepaint(rect);
    }

  protected:
    std::optional<platform::LResult> OnScreenMessage(std::uint32_t message, platform::WParam wParam,
                                                     platform::LParam lParam) override {
        if (message == platform::WM_NOTIFY) {
            auto* n = reinterpret_cast<ui::ElementNotify*>(lParam);
            if (n != nullptr && n->code != ui::kNotifyInvalidate) {
                if (onNotify) {
                    onNotify(*n);
                }
                Record(*n);
            }
        } else if (message >= platform::WM_USER && message < platform::WM_APP) {
            messages.push_back({message, wParam, lParam});
        }
        return std::nullopt;
    }

  private:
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
};

class ControlTest : public HostTest {
  protected:
    // Loads `<body>` markup (on white) into a new shown host with a w x h
    // client area.
    void LoadBody(std::string_view body, int w = 200, int h = 100) {
        m_host.reset();
        Pump();
        m_host = std::make_unique<ControlHost>();
        m_host->onNotify = [this](ui::ElementNotify& n) {
            if (onNotify) {
                onNotify(n);
            }
        };
        ASSERT_TRUE(m_host->LoadLayoutText(
            Layer("<body crbg=\"FFFFFF\">" + std::string(body) + "</body>")));
        hwnd = m_host->Create(0, Rect{100, 100, 100 + w, 100 + h});
        ASSERT_NE(hwnd, 0u);
        platform::ShowWindow(hwnd, platform::SW_SHOW);
        Pump();
        client = {0, 0, w, h};
        m_host->notices.clear();
        m_host->repaints.clear();
    }
    ControlHost& view() { return *m_host; }

    // The window as it shows now: only what asked for a repaint was drawn
    // again since the last picture.
    platform::Bitmap Shown() {
        Pump();
        return m_host->BackBuffer().Clone();
    }
    // Everything painted again.
    platform::Bitmap Paint() {
        m_host->InvalidateAll();
        return Shown();
    }
    template <typename T = ui::CBkWindow>
    T* Element(int id) {
        auto* e = dynamic_cast<T*>(m_host->FindElementById(id));
        EXPECT_NE(e, nullptr) << "element " << id;
        return e;
    }

    // Mouse steps in client coordinates, routed at once. Each step starts a
    // new record of repaint requests.
    void Move(Point p) {
        m_host->repaints.clear();
        HostTest::Move(hwnd, p);
    }
    void Down(Point p) {
        m_host->repaints.clear();
        HostTest::Down(hwnd, p);
    }
    void Up(Point p) {
        m_host->repaints.clear();
        HostTest::Up(hwnd, p);
    }
    void Click(Point p) {
        Move(p);
        Down(p);
        Up(p);
    }
    void Leave() {
        m_host->repaints.clear();
        platform::InjectMouseLeave(hwnd);
        Pump();
    }
    void RightClick(Point p) {
        Move(p);
        platform::InjectClick(hwnd, p, platform::MouseButton::Right);
        Pump();
    }
    void DoubleClick(Point p) {
        Move(p);
        platform::InjectDoubleClick(hwnd, p);
        Pump();
    }
    // Wheel notches at the mouse position (positive: away from the user).
    void Wheel(Point p, int notches) {
        Move(p);
        platform::InputEvent e;
        e.kind = platform::InputEvent::Kind::Wheel;
        e.window = hwnd;
        e.screen = platform::ClientToScreen(hwnd, p);
        e.wheelDelta = notches * 120;
        platform::InjectInput(e);
        Pump();
    }

    // Whether an element asked to repaint something meeting `r` during the
    // last mouse step.
    bool Repainted(const Rect& r) const {
        for (const Rect& asked : m_host->repaints) {
            if (asked.Intersects(r)) {
                return true;
            }
        }
        return false;
    }
    // The notifications so far, and taking them: only `codes`, or without
    // any, all but the host's reports of the mouse's way (3, 4, 6, 7, 9,
    // 13).
    std::vector<Notice>& notices() { return m_host->notices; }
    std::vector<Notice> TakeNotices(std::initializer_list<std::uint32_t> codes = {}) {
        static constexpr std::uint32_t kMouseWay[] = {3, 4, 6, 7, 9, 13};
        std::vector<Notice> out;
        for (const Notice& n : std::exchange(m_host->notices, {})) {
            const bool wanted = codes.size() != 0
                                    ? std::find(codes.begin(), codes.end(), n.code) != codes.end()
                                    : std::find(std::begin(kMouseWay), std::end(kMouseWay),
                                                n.code) == std::end(kMouseWay);
            if (wanted) {
                out.push_back(n);
            }
        }
        return out;
    }
    // The notifications of one code, in order.
    std::vector<Notice> NoticesOf(std::uint32_t code) const {
        std::vector<Notice> out;
        for (const Notice& n : m_host->notices) {
            if (n.code == code) {
                out.push_back(n);
            }
        }
        return out;
    }

    platform::WindowHandle hwnd = 0;
    Rect client{0, 0, 200, 100};
    // The screen's answer to notifications (see ControlHost::onNotify).
    std::function<void(ui::ElementNotify&)> onNotify;

  private:
    std::unique_ptr<ControlHost> m_host;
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
