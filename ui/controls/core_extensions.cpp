// The extended progress bar and picture file.
#include "ui/controls/core_extensions.h"

#include <algorithm>

#include "base/strings.h"
#include "ui/notation.h"

namespace zeph::ui {

AttrResult CBkProgressEx::SetAttribute(std::string_view name, std::string_view value,
                                       bool loading) {
    // Progress-bar attributes are tried first; only names left Unknown reach the two below.
    const AttrResult base = CBkProgress::SetAttribute(name, value, loading);
    if (base != AttrResult::Unknown) {
        return base;
    }
    if (name == "extendtext") {
        // Stored as UTF-16 so PercentText can append it directly.
        m_extendText = Utf8ToUtf16(value);
        return AttrResult::Repaint;
    }
    if (name == "posimg_left") {
        m_posImgLeft = ParseCoordinate(value);
        return AttrResult::Repaint;
    }
    return AttrResult::Unknown;
}

std::u16string CBkProgressEx::PercentText(int percent) const {
    // An empty `extendtext` leaves the base's text unchanged.
    return CBkProgress::PercentText(percent) + m_extendText;
}

int CBkProgressEx::PosSkinLeft() const {
    // When set, the value is clamped to the element's width (a negative width counts as 0): width
    // 100 and 150 give 100; when unset, the progress bar's own left applies.
    return m_posImgLeft ? std::clamp(*m_posImgLeft, 0, std::max(m_rect.Width(), 0))
                        : CBkProgress::PosSkinLeft();
}

AttrResult CBkStorageImageEx::SetAttribute(std::string_view name, std::string_view value,
                                           bool loading) {
    const AttrResult base = CBkStorageImage::SetAttribute(name, value, loading);
    if (base != AttrResult::Unknown) {
        return base;
    }
    if (name == "alpha") {
        // Out-of-range values are clamped rather than rejected: 300 becomes 255.
        m_alphaOwn = std::clamp(ParseInt(value), 0, 255);
        return AttrResult::Repaint;
    }
    return AttrResult::Unknown;
}

std::uint8_t CBkStorageImageEx::PictureOpacity() const {
    // Multiplies this picture's alpha by the element's opacity over 255: 128 with 255 stays 128,
    // and 128 with 128 gives 64; at most 255*255 fits in int.
    return static_cast<std::uint8_t>(m_alphaOwn * Opacity() / 255);
}

}  // namespace zeph::ui
