// Lays out and paints arbitrary rich text markup in one of the three rich
// text tags, filling its container or content-sized, at a narrow or a wide
// size, and moves and clicks the mouse over it. Nesting, offsets, sizes and line counts come from
// the input, so this checks that layout stays bounded whatever they are.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/drawing/draw.h"
#include "platform/windows/message.h"
#include "ui/bk_dpi.h"
#include "ui/bk_font.h"
#include "ui/bk_skin.h"
#include "ui/bk_string.h"
#include "ui/bk_style.h"
#include "ui/bk_view.h"

namespace {

constexpr std::string_view kStyles =
    "<style><class name=\"rt\" x-margin=\"1\" spacing=\"2\" linespacing=\"12\"/>"
    "<class name=\"lnk\" font=\"0006\" crtext=\"0000FF\" crhover=\"FF0000\" cursor=\"hand\"/>"
    "</style>";

void Exercise(zeph::ui::CBkViewImpl& view, int w, int h) {
    using namespace zeph;
    view.LayoutPanels({0, 0, w, h});
    platform::Bitmap bitmap(w, h);
    {
        platform::DeviceContext dc(bitmap);
        view.Paint(dc);
    }
    for (int id = 1; id <= 2; ++id) {
        ui::CBkWindow* e = view.FindElementById(id);
        if (e == nullptr) {
            continue;
        }
        for (int y = 0; y < h; y += 5) {
            const platform::LParam at = platform::MakeLParam(y * w / h, y);
            e->SendElementMessage(platform::WM_MOUSEMOVE, 0, at);
            e->SendElementMessage(platform::WM_LBUTTONDOWN, platform::MK_LBUTTON, at);
            e->SendElementMessage(platform::WM_LBUTTONUP, 0, at);
            e->SetCursorFromStyle();
        }
        e->SendElementMessage(platform::WM_MOUSELEAVE);
    }
    platform::DeviceContext dc(bitmap);
    view.Paint(dc);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zeph;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    ui::BkDpi::SetFactor(std::nullopt);
    static const bool face = (ui::BkFontPool::Instance().Reset(u"Microsoft YaHei"), true);
    (void)face;
    ui::BkString::Instance().Clear();
    ui::BkSkinPool::Instance().Clear();
    ui::BkStylePool::Instance().Reset();
    ui::BkStylePool::Instance().LoadDocument(kStyles);

    // One tag, one placement and one size per input, chosen by its length,
    // so each run is quick: the narrow size breaks every few characters,
    // the wide one flows whole lines.
    static constexpr const char* kTags[] = {"richtext", "richtextex", "richtext2"};
    static constexpr const char* kPositions[] = {"0,0,-0,-0", "2,2"};
    const char* tag = kTags[size % 3];
    const char* pos = kPositions[(size / 3) % 2];
    const bool narrow = (size / 6) % 2 == 0;
    const std::string element = std::string("<") + tag +
                                " id=\"1\" class=\"rt\" linkclass=\"lnk\" pos=\"" + pos + "\">" +
                                std::string(input) + "</" + tag + ">";
    ui::CBkViewImpl view(ui::HostKind::ViewEx);
    if (view.LoadLayoutText("<layer><body>" + element + "</body></layer>")) {
        if (narrow) {
            Exercise(view, 7, 30);
        } else {
            Exercise(view, 96, 64);
        }
    }
    return 0;
}
