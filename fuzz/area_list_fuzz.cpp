// The area list of the screen-picture step: any text as the list, then the
// verdict for a city found in its area text and for one that cannot be.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "app/screen_picture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::u16string area =
        zeph::AreaTextFromList(std::string_view(reinterpret_cast<const char*>(data), size));
    const std::u16string_view city = std::u16string_view(area).substr(area.size() / 2, 6);
    if (!zeph::AreaContainsCity(area, city)) {
        std::fprintf(stderr, "area_list_fuzz: a city taken from the area text is not in it\n");
        std::abort();
    }
    zeph::AreaContainsCity(area, u"\xFFFF\xFFFF");
    return 0;
}
