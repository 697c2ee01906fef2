// Fonts made from a LOGFONT-like description, laid out and measured with
// pango over fontconfig. A face that is not installed (the Windows CJK faces
// in particular) falls back to an installed CJK face for every script, so
// digits and Latin letters in Chinese text keep one face.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/drawing/draw_geometry.h"

namespace zeph::platform {

struct FontDesc {
    std::u16string face;
    // LOGFONT height: negative = character (em) height in pixels, positive =
    // cell height (ascent + descent), 0 = the default size.
    int height = -12;
    int weight = 400;  // 400 regular, 700 bold
    bool italic = false;
    bool underline = false;
    // LOGFONT output quality: 3 no anti-aliasing, 4 anti-aliased, 5 ClearType.
    int quality = 0;

    friend bool operator==(const FontDesc&, const FontDesc&) = default;
};

// The description of the system's default GUI font (the Chinese Windows one:
// 宋体, 12 pixels).
FontDesc DefaultGuiFontDesc();

// Fonts are shared: a window given a raw pointer (WM_SETFONT) takes a share
// of it with shared_from_this.
class Font : public std::enable_shared_from_this<Font> {
  public:
    // Nothing when the description cannot make a font (an absurd height).
    static std::shared_ptr<const Font> Create(const FontDesc& desc);
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    const FontDesc& Desc() const { return m_desc; }
    // The em size in pixels that the description resolved to.
    double PixelSize() const { return m_pixelSize; }

    struct Metrics {
        int ascent = 0;
        int descent = 0;
        int height = 0;  // ascent + descent: one line
    };
    Metrics GetMetrics() const;
    // Width and height of the text on one line.
    Size MeasureLine(std::u16string_view text) const;
    // Where a caret goes before each UTF-16 index of the text on one line, in
    // pixels from its start: text.size() + 1 entries, the last at its end.
    // An index inside a surrogate pair gets the pair's start.
    std::vector<int> CaretPositions(std::u16string_view text) const;

    // The pango font description; only for code inside platform/.
    const void* NativeDescription() const { return m_native; }

  private:
    Font(const FontDesc& desc, void* native, double pixelSize);
    FontDesc m_desc;
    void* m_native = nullptr;  // PangoFontDescription*, owned
    double m_pixelSize = 12;
};

// The font a device context uses when none was selected.
const std::shared_ptr<const Font>& DefaultFont();

// Lays out a line of Chinese text in the given face on the calling thread.
// Fontconfig's configuration, its font caches and the faces it opens are
// shared by the process, so a thread that calls this while the UI thread
// does other start-up work spares the first window most of its font set-up.
void WarmUpText(std::u16string_view face);

}  // namespace zeph::platform
