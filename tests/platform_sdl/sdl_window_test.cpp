// Real SDL windows on the X server of the test run: their pixels on the
// screen, read back with an outside screenshot, are the ones painted. Each
// test keeps to its own part of the screen.
#include <SDL.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>

#include "platform/drawing/font.h"
#include "platform/drawing/image.h"
#include "platform/windows/edit_control.h"
#include "tests/platform_ui/window_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_display.h"

namespace zeph::platform {
namespace {

constexpr std::uint32_t kRed = 0xFFFF0000;
constexpr std::uint32_t kGreen = 0xFF00FF00;
constexpr std::uint32_t kBlue = 0xFF0000FF;
constexpr std::uint32_t kYellow = 0xFFFFFF00;
constexpr std::uint32_t kGrey = 0xFF808080;

class SdlWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        // Each window fills itself with the colour kept in its user data.
        log.answer = [](WindowHandle h, std::uint32_t m, WParam, LParam) -> std::optional<LResult> {
            if (m != WM_PAINT) {
                return std::nullopt;
            }
            PaintScope ps(h);
            if (ps.Dc() != nullptr) {
                ps.Dc()->FillRect(GetClientRect(h),
                                  static_cast<Colorref>(GetWindowLong(h, GWLP_USERDATA)));
            }
            return 0;
        };
        test::UseSdlOnTestDisplay(m_display);
    }

    WindowHandle Filled(Rect rect, Colorref color, WindowHandle owner = 0) {
        const WindowHandle w = log.Create(rect, WS_POPUP, owner);
        SetWindowLong(w, GWLP_USERDATA, static_cast<std::intptr_t>(color));
        ShowWindow(w, SW_SHOW);
        return w;
    }

    // Lets the X server map, stack and expose what was asked.
    static void Settle() {
        for (int i = 0; i < 20; ++i) {
            PumpPendingMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
    }

    // Pumps messages until the condition holds, for up to 10 s.
    static bool PumpUntil(const std::function<bool()>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            PumpPendingMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    struct Look {
        Point at;
        std::uint32_t color;
        bool is = true;  // false: any colour but this one
    };
    // Pumps messages and looks at the screen again until every pixel is as
    // expected, for up to 10 s: a loaded machine maps and stacks windows
    // slowly. Reports the last look.
    void ExpectScreen(std::initializer_list<Look> looks) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            Settle();
            const Bitmap screen = Screenshot();
            const auto matches = [&](const Look& l) {
                return (screen.Pixel(l.at.x, l.at.y) == l.color) == l.is;
            };
            if (std::all_of(looks.begin(), looks.end(), matches) ||
                std::chrono::steady_clock::now() > deadline) {
                for (const Look& l : looks) {
                    EXPECT_TRUE(matches(l)) << "at " << l.at.x << "," << l.at.y << std::hex
                                            << ": 0x" << screen.Pixel(l.at.x, l.at.y)
                                            << (l.is ? " is not 0x" : " is 0x") << l.color;
                }
                return;
            }
        }
    }

    Bitmap Screenshot() {
        auto screen = test::ScreenshotOf(m_display, m_dir.Path() / "screen.png");
        EXPECT_TRUE(screen.has_value()) << "no screenshot of " << m_display;
        return screen ? std::move(*screen) : Bitmap(0, 0);
    }

    // Starts a compositing manager on the test's X server for the rest of
    // the test; false when none is installed.
    bool StartCompositor() {
        const std::string command = "command -v xcompmgr >/dev/null && { xcompmgr -d '" +
                                    m_display + "' >/dev/null 2>&1 & echo $!; }";
        FILE* out = popen(command.c_str(), "r");
        if (out == nullptr) {
            return false;
        }
        long pid = 0;
        const bool started = std::fscanf(out, "%ld", &pid) == 1 && pid > 0;
        pclose(out);
        if (!started) {
            return false;
        }
        m_compositor = static_cast<pid_t>(pid);
        // It is there once its selection window is.
        const std::string probe = "xwininfo -display '" + m_display +
                                  "' -root -children 2>/dev/null | grep -q '\"xcompmgr\"'";
        for (int i = 0; i < 100 && std::system(probe.c_str()) != 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    void TearDown() override {
        if (m_compositor > 0) {
            // Gone before the next test makes its windows.
            kill(m_compositor, SIGTERM);
            for (int i = 0; i < 100 && kill(m_compositor, 0) == 0; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
    }

    test::WindowLog log;

    std::string m_display;

  private:
    pid_t m_compositor = 0;
    test::TempDir m_dir;
};

TEST_F(SdlWindow, PaintedPixelsReachTheScreen) {
    test::WindowLog painter;
    painter.answer = [](WindowHandle h, std::uint32_t m, WParam, LParam) -> std::optional<LResult> {
        if (m != WM_PAINT) {
            return std::nullopt;
        }
        PaintScope ps(h);
        ps.Dc()->FillRect(Rect{0, 0, 100, 80}, MakeColorref(255, 0, 0));
        ps.Dc()->FillRect(Rect{100, 0, 200, 80}, MakeColorref(0, 0, 255));
        return 0;
    };
    const WindowHandle w = painter.Create({40, 50, 240, 130});
    ASSERT_NE(w, 0u);
    ExpectScreen({{{50, 60}, kRed}, {{230, 120}, kBlue}});
    EXPECT_EQ(GetWindowRect(w), (Rect{40, 50, 240, 130}));

    // Hiding takes it off the screen.
    ShowWindow(w, SW_HIDE);
    ExpectScreen({{{50, 60}, kRed, false}});
}

TEST_F(SdlWindow, ShapesCutWindowsAndALayeredPictureShowsNoBlackMargins) {
    Filled({300, 50, 560, 250}, MakeColorref(0, 255, 0));
    // An L: the cut-out shows the green window beneath.
    const WindowHandle shaped = Filled({310, 60, 410, 160}, MakeColorref(255, 0, 0));
    Region l = Region::Exact();
    l.Add({0, 0, 50, 100});
    l.Add({50, 0, 100, 50});
    SetWindowRgn(shaped, l);
    // A layered picture, opaque blue on the left, clear and faint on the
    // right. Without a compositor (Xvfb has none) only the opaque part shows.
    const WindowHandle layered =
        log.Create({430, 60, 530, 160}, WS_POPUP | WS_VISIBLE, 0, 0, WS_EX_LAYERED);
    Bitmap picture(100, 100);
    {
        DeviceContext dc(picture);
        dc.FillRect({0, 0, 50, 100}, MakeColorref(0, 0, 255));
        dc.FillRectArgb({50, 50, 100, 100}, 0x40000000);
    }
    UpdateLayeredWindow(layered, picture, Point{430, 60}, 255);
    ExpectScreen({
        {{310 + 25, 60 + 75}, kRed},
        {{310 + 75, 60 + 25}, kRed},
        {{310 + 75, 60 + 75}, kGreen},
        {{430 + 25, 60 + 50}, kBlue},
        {{430 + 75, 60 + 25}, kGreen},
        {{430 + 75, 60 + 75}, kGreen},
    });
}

TEST_F(SdlWindow, AShadowStaysDirectlyBehindItsOwner) {
    const WindowHandle dialog = Filled({800, 100, 900, 200}, MakeColorref(0, 0, 255));
    const WindowHandle shadow =
        log.Create({790, 90, 910, 210}, WS_POPUP, dialog, 0, WS_EX_LAYERED | WS_EX_TOOLWINDOW);
    Bitmap grey(120, 120);
    grey.Clear(kGrey);
    UpdateLayeredWindow(shadow, grey, Point{790, 90}, 255);
    SetWindowPos(shadow, dialog, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    const WindowHandle other = Filled({850, 150, 1000, 300}, MakeColorref(255, 255, 0));
    // The other window is in front.
    ExpectScreen({{{905, 205}, kYellow}, {{795, 95}, kGrey}});

    SetActiveWindow(dialog);
    // The shadow came along, behind its owner.
    ExpectScreen({{{880, 180}, kBlue}, {{905, 205}, kGrey}, {{950, 250}, kYellow}});
    EXPECT_EQ(GetActiveWindow(), dialog);
    EXPECT_NE(other, 0u);
}

TEST_F(SdlWindow, UnderACompositorALayeredPictureBlendsPerPixel) {
    if (!StartCompositor()) {
        GTEST_SKIP() << "xcompmgr is not installed (scripts/setup-deps installs it)";
    }
    Filled({300, 300, 560, 500}, MakeColorref(0, 255, 0));
    const WindowHandle layered =
        log.Create({310, 310, 410, 410}, WS_POPUP | WS_VISIBLE, 0, 0, WS_EX_LAYERED);
    Bitmap picture(100, 100);
    {
        DeviceContext dc(picture);
        dc.FillRect({0, 0, 50, 100}, MakeColorref(0, 0, 255));
        dc.FillRectArgb({50, 50, 100, 100}, 0x40000000);  // a quarter black
    }
    UpdateLayeredWindow(layered, picture, Point{310, 310}, 255);
    ExpectScreen({{{320, 350}, kBlue}, {{385, 320}, kGreen}, {{385, 385}, 0xFF00BF00u}});
}

// The edit control draws into the real window: typed text shows in its
// colour inside the text rectangle.
TEST_F(SdlWindow, AnEditControlShowsWhatIsTyped) {
    log.answer = [](WindowHandle h, std::uint32_t m, WParam w, LParam) -> std::optional<LResult> {
        if (m == WM_CTLCOLOREDIT) {
            auto* dc = reinterpret_cast<DeviceContext*>(w);
            dc->SetTextColor(MakeColorref(255, 0, 0));
            dc->SetBackground(MakeColorref(255, 255, 255));
            return 1;
        }
        if (m == WM_PAINT) {
            PaintScope ps(h);
            if (ps.Dc() != nullptr) {
                ps.Dc()->FillRect(GetClientRect(h), MakeColorref(0, 0, 255));
            }
            return 0;
        }
        return std::nullopt;
    };
    const WindowHandle top = log.Create({40, 600, 300, 680});
    WindowParams p;
    p.className = u"Edit";
    p.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL;
    p.parent = top;
    p.rect = {10, 10, 250, 70};
    const WindowHandle edit = CreateWindow(p);
    ASSERT_NE(edit, 0u);
    FontDesc desc = DefaultGuiFontDesc();
    desc.height = -40;
    desc.weight = 700;
    const auto font = Font::Create(desc);
    SendMessage(edit, WM_SETFONT, reinterpret_cast<WParam>(font.get()), 1);
    SetFocus(edit);
    InjectText(edit, u"██");
    EXPECT_TRUE(PumpUntil([&] { return GetWindowText(edit) == u"██"; }));
    // Blue around the edit, white inside it, red where the blocks are.
    ExpectScreen({{{45, 605}, kBlue},
                  {{40 + 245, 600 + 65}, 0xFFFFFFFFu},
                  {{40 + 10 + 1 + 10, 600 + 10 + 20}, kRed}});
}

// The scale is the desktop's setting, read from the X server when asked.
TEST_F(SdlWindow, TheScaleComesFromTheDesktopsXftDpiAndGdkScale) {
    const std::string root = "xprop -display '" + m_display + "' -root ";
    ASSERT_EQ(std::system((root + "-f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "
                                  "'Xcursor.size:\t24\nXft.dpi:\t144\n'")
                              .c_str()),
              0);
    unsetenv("GDK_SCALE");
    EXPECT_EQ(GetDisplayScale(), 1.5);
    setenv("GDK_SCALE", "2", 1);
    EXPECT_EQ(GetDisplayScale(), 2.0);
    unsetenv("GDK_SCALE");
    // Xvfb's screen claims 100 dpi; with no setting the scale is still 1.
    std::system((root + "-remove RESOURCE_MANAGER").c_str());
    EXPECT_EQ(GetDisplayScale(), 1.0);
}

// The desktop's keyboard focus (SDL's view of it) stays with the active
// window when another is shown without activation; without a window
// manager SDL would hand it to every window it maps.
TEST_F(SdlWindow, ShowingWithoutActivationLeavesTheKeyboardFocus) {
    const WindowHandle active = Filled({600, 500, 700, 600}, MakeColorref(255, 0, 0));
    EXPECT_TRUE(PumpUntil([] { return SDL_GetKeyboardFocus() != nullptr; }));
    SDL_Window* focused = SDL_GetKeyboardFocus();
    const WindowHandle quiet = log.Create({720, 500, 820, 600}, WS_POPUP);
    SetWindowLong(quiet, GWLP_USERDATA, static_cast<std::intptr_t>(MakeColorref(0, 0, 255)));
    ShowWindow(quiet, SW_SHOWNA);
    ExpectScreen({{{770, 550}, kBlue}});  // mapped and painted
    Settle();
    EXPECT_EQ(GetActiveWindow(), active);
    EXPECT_EQ(SDL_GetKeyboardFocus(), focused);

    const WindowHandle loud = Filled({840, 500, 940, 600}, MakeColorref(0, 255, 0));
    EXPECT_EQ(GetActiveWindow(), loud);
    EXPECT_TRUE(PumpUntil([&] { return SDL_GetKeyboardFocus() != focused; }));
}

}  // namespace
}  // namespace zeph::platform
