// Pictures that screens hand to elements at run time (`memimage`,
// `hicon`): the screen adds a bitmap, gets a handle number and sets it as
// the element's attribute. Markup and attributes never carry addresses, so
// no text can make an element read memory it was not given. UI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "platform/drawing/draw.h"

namespace zeph::ui {

class BkMemoryPictures {
  public:
    using Handle = std::uint32_t;  // 0 = none

    static BkMemoryPictures& Instance();

    Handle Add(std::shared_ptr<const platform::Bitmap> picture);
    // nullptr for 0 or a released handle.
    std::shared_ptr<const platform::Bitmap> Find(Handle handle) const;
    // False for a handle that is not held.
    bool Release(Handle handle);
    std::size_t Count() const { return m_pictures.size(); }

  private:
    std::unordered_map<Handle, std::shared_ptr<const platform::Bitmap>> m_pictures;
    Handle m_next = 1;
};

}  // namespace zeph::ui
