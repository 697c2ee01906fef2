// One animation frame of the main window while its banner slides in: the
// timeline ticks, the banner's animate node asks for its old and new place,
// those elements are repainted and the back buffer goes to a layered window.
// Against it, a full repaint and present of the same window. Each runs nine
// times; compare the medians.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <tinyxml2.h>

#include <cstring>
#include <string>

#include "base/format.h"
#include "platform/drawing/draw.h"
#include "platform/machine/paths.h"
#include "platform/windows/window.h"
#include "ui/anim/animate_node.h"
#include "ui/bk_font.h"
#include "ui/bk_view.h"
#include "ui/resource_locator.h"

namespace {

using namespace zeph;

// The window under test (the program's own main window layout) and its
// banner element.
constexpr int kLayout = 11001;
constexpr int kBannerId = 3;
constexpr int kWidth = 458;
constexpr int kHeight = 314;
// The banner comes in from the left in 600 ms at an even pace, so that
// every 60 Hz frame moves it (an easing leaves the last frames still).
constexpr const char* kSlide = "0,600,0|[-458,0]:[0,0]";
// A 60 Hz frame, rounded up: the animation skips changes smaller than one.
constexpr std::uint64_t kFrameMs = 17;

tinyxml2::XMLElement* FindById(tinyxml2::XMLElement* e, int id) {
    for (; e != nullptr; e = e->NextSiblingElement()) {
        if (e->IntAttribute("id", 0) == id) {
            return e;
        }
        if (auto* found = FindById(e->FirstChildElement(), id)) {
            return found;
        }
    }
    return nullptr;
}

// The layout with the banner wrapped in an animate node over the banner's
// own rectangle.
std::string WithSlidingBanner(const std::string& layout) {
    ui::CBkViewImpl probe(ui::HostKind::ViewEx);
    if (!probe.LoadLayoutText(layout)) {
        std::abort();
    }
    probe.LayoutPanels({0, 0, kWidth, kHeight});
    ui::CBkWindow* banner = probe.FindElementById(kBannerId);
    if (banner == nullptr || banner->Parent() == nullptr) {
        std::abort();
    }
    const platform::Rect r = banner->GetRect();
    const platform::Rect box = banner->Parent()->InnerBox();

    tinyxml2::XMLDocument doc;
    doc.Parse(layout.data(), layout.size());
    tinyxml2::XMLElement* element = FindById(doc.RootElement()->FirstChildElement(), kBannerId);
    tinyxml2::XMLElement* node = doc.NewElement("animate");
    node->SetAttribute("pos", Format("%d,%d,%d,%d", r.left - box.left, r.top - box.top,
                                     r.right - box.left, r.bottom - box.top)
                                  .c_str());
    node->SetAttribute("transform", kSlide);
    element->Parent()->InsertAfterChild(element, node);
    node->InsertEndChild(element);
    element->SetAttribute("pos", "0,0,-0,-0");
    tinyxml2::XMLPrinter printer;
    doc.Print(&printer);
    return printer.CStr();
}

struct AnimatedWindow {
    std::uint64_t now = 0;
    ui::CBkViewImpl view{ui::HostKind::ViewEx};
    platform::Bitmap buffer{kWidth, kHeight};
    platform::WindowHandle window = 0;
    ui::CBKAnimateNode* node = nullptr;

    AnimatedWindow() {
        // A machine profile of its own, so that the user's stays untouched.
        static const bool prefix = [] {
            std::string dir = "/tmp/zeph-bench-XXXXXX";
            return mkdtemp(dir.data()) != nullptr && setenv("ZEPH_PREFIX", dir.c_str(), 1) == 0;
        }();
        (void)prefix;
        platform::InitWindowSystem(platform::BackendKind::Headless);
        ui::BkFontPool::Instance().Reset(u"Microsoft YaHei");
        ui::ResourceLocator& locator = ui::ResourceLocator::Instance();
        locator.SetFolder(platform::ToWindowsPath(ZEPH_SAMPLE_DIR).value_or(u""));
        locator.LoadStrings(10002);
        locator.LoadSkins(10000);
        locator.LoadStyles(10001);
        const auto layout = locator.FindOne("xml", kLayout);
        if (!layout || !view.LoadLayoutText(WithSlidingBanner(*layout))) {
            std::abort();
        }
        view.SetAnimationTimeline(
            std::make_unique<ui::CBkAnimationTimelineManager>([this] { return now; }));
        platform::WindowParams params;
        params.style = platform::WS_POPUP | platform::WS_VISIBLE;
        params.exStyle = platform::WS_EX_LAYERED;
        params.rect = {0, 0, kWidth, kHeight};
        window = platform::CreateWindow(params);
        node = dynamic_cast<ui::CBKAnimateNode*>(view.FindElementById(kBannerId)->Parent());
        view.LayoutPanels({0, 0, kWidth, kHeight});
        PaintAndPresent();  // pictures decoded, fonts made, the slide started
    }
    ~AnimatedWindow() { platform::DestroyWindow(window); }

    void PaintAndPresent() {
        {
            platform::DeviceContext dc(buffer);
            view.Paint(dc);
        }
        platform::UpdateLayeredWindow(window, buffer, std::nullopt, 255);
    }
    // One timer tick a frame later; the slide starts over at its end.
    void Tick() {
        if (!node->IsPlaying()) {
            node->Play();
        }
        now += kFrameMs;
        view.AnimationTimeline()->Tick();
    }
};

void BM_BannerSlideFrame(benchmark::State& state) {
    AnimatedWindow w;
    std::int64_t repainted = 0;
    for (auto _ : state) {
        w.Tick();
        repainted += w.view.IsDirty() ? 1 : 0;
        w.PaintAndPresent();
        benchmark::DoNotOptimize(w.buffer.Pixel(100, 60));
    }
    // Every frame of a slide moves the banner by more than a 60 Hz step.
    state.counters["repainted"] =
        benchmark::Counter(static_cast<double>(repainted), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_BannerSlideFrame)->Repetitions(9)->ReportAggregatesOnly(true);

void BM_BannerSlideFullRepaint(benchmark::State& state) {
    AnimatedWindow w;
    for (int i = 0; i < 10; ++i) {
        w.Tick();  // the banner half way in
    }
    for (auto _ : state) {
        w.view.InvalidateAll();
        w.PaintAndPresent();
        benchmark::DoNotOptimize(w.buffer.Pixel(100, 60));
    }
}
BENCHMARK(BM_BannerSlideFullRepaint)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace
