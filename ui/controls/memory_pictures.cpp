// The table of run-time pictures.
#include "ui/controls/memory_pictures.h"

namespace zeph::ui {

// Function-local static, so there is one table for the process, built on the first call.
BkMemoryPictures& BkMemoryPictures::Instance() {
    static BkMemoryPictures pictures;
    return pictures;
}

BkMemoryPictures::Handle BkMemoryPictures::Add(std::shared_ptr<const platform::Bitmap> picture) {
    if (!picture) {
        return 0;
    }
    // Handles count up from m_next. The loop skips 0, which means none and comes round again when
    // the 32-bit counter wraps, and it skips any handle still held, so a live handle is never
    // handed out twice.
    Handle h = m_next++;
    while (h == 0 || m_pictures.contains(h)) {
        h = m_next++;
    }
    m_pictures.emplace(h, std::move(picture));
    return h;
}

std::shared_ptr<const platform::Bitmap> BkMemoryPictures::Find(Handle handle) const {
    auto it = m_pictures.find(handle);
    return it != m_pictures.end() ? it->second : nullptr;
}

bool BkMemoryPictures::Release(Handle handle) {
    return m_pictures.erase(handle) != 0;
}

}  // namespace zeph::ui
