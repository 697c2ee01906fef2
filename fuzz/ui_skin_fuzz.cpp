// Loads an arbitrary skin list, then loads and draws every skin it names in
// each state, stretched and at its natural size, into a small picture.
#include <tinyxml2.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/drawing/draw.h"
#include "ui/bk_skin.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zeph;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    ui::BkSkinPool& pool = ui::BkSkinPool::Instance();
    pool.Clear();
    if (!pool.LoadDocument(input)) {
        return 0;
    }
    tinyxml2::XMLDocument doc;
    doc.Parse(input.data(), input.size());
    platform::Bitmap bitmap(24, 16);
    platform::DeviceContext dc(bitmap);
    for (const auto* e = doc.RootElement()->FirstChildElement(); e != nullptr;
         e = e->NextSiblingElement()) {
        const char* name = e->Attribute("name");
        if (name == nullptr) {
            continue;
        }
        ui::CBkSkinBase* skin = ui::GetSkin(name);
        ui::GetSkinSize(skin);
        ui::IgnoresState(skin);
        for (int state = -1; state < 4; ++state) {
            ui::DrawStretched(skin, dc, {0, 0, 24, 16}, state, state % 2 == 0, 200);
            ui::DrawNatural(skin, dc, {-3, 2, 20, 9}, state, 255);
        }
    }
    return 0;
}
