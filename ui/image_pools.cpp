// The image caches.
#include "ui/image_pools.h"

#include "platform/drawing/image.h"
#include "ui/resource_locator.h"

namespace zeph::ui {

// A hit returns the cached bitmap. A miss asks the resource locator for the bytes of this number
// under the pool's type word, decodes them and caches the result, so every later call shares one
// bitmap.
std::shared_ptr<const platform::Bitmap> BkImagePool::Get(int number) {
    auto it = m_images.find(number);
    if (it != m_images.end()) {
        return it->second;
    }
    auto bytes = ResourceLocator::Instance().FindOne(m_type, number);
    // Failures are not cached, so each call for a missing or undecodable number searches and
    // decodes again.
    if (!bytes) {
        return nullptr;
    }
    auto bitmap = platform::DecodeImage(
        {reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()});
    if (!bitmap) {
        return nullptr;
    }
    auto shared = std::make_shared<const platform::Bitmap>(std::move(*bitmap));
    m_images.emplace(number, shared);
    return shared;
}

BkPngPool& BkPngPool::Instance() {
    static BkPngPool pool;
    return pool;
}

BkJpgPool& BkJpgPool::Instance() {
    static BkJpgPool pool;
    return pool;
}

BkBmpPool& BkBmpPool::Instance() {
    static BkBmpPool pool;
    return pool;
}

}  // namespace zeph::ui
