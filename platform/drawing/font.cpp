// Fonts: LOGFONT-like descriptions resolved to pango font descriptions.
#include "platform/drawing/font.h"

#include <pango/pangocairo.h>

#include <cmath>

#include "base/strings.h"
#include "platform/drawing/font_internal.h"

namespace zeph::platform {

namespace font_internal {

namespace {

// Two pango contexts per thread from the default cairo font map: measuring uses one, which keeps
// its own settings, while drawing code updates the other from its cairo context, so drawing
// transforms never reach measurements.
struct Engine {
    PangoContext* measure = nullptr;
    PangoContext* draw = nullptr;
    Engine() {
        PangoFontMap* map = pango_cairo_font_map_get_default();  // per thread, not ours
        measure = pango_font_map_create_context(map);
        draw = pango_font_map_create_context(map);
        for (PangoContext* ctx : {measure, draw}) {
            // Chinese text first: a CJK face then serves digits and Latin
            // letters too instead of a per-run fallback.
            pango_context_set_language(ctx, pango_language_from_string("zh-cn"));
            // Both contexts start with anti-aliased options; Render later sets the options each
            // text asks for on the drawing context.
            pango_cairo_context_set_font_options(ctx, FontOptions(true));
            pango_cairo_context_set_resolution(ctx, 96);
        }
    }
    // Runs when the owning thread exits, releasing the two contexts it created; the font map
    // itself is left alone.
    ~Engine() {
        g_object_unref(measure);
        g_object_unref(draw);
    }
};

// Each thread builds its own Engine on first use and keeps it until the thread ends.
Engine& ThreadEngine() {
    thread_local Engine engine;
    return engine;
}

// Returns a new options object that the caller owns; FontOptions keeps the two it makes for the
// life of the process and never frees them.
cairo_font_options_t* MakeOptions(bool antialias) {
    cairo_font_options_t* o = cairo_font_options_create();
    cairo_font_options_set_antialias(o, antialias ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
    cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_SLIGHT);
    // Whole-pixel advances, as the GDI text the layouts were made for.
    cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_ON);
    cairo_font_options_set_subpixel_order(o, CAIRO_SUBPIXEL_ORDER_DEFAULT);
    return o;
}

}  // namespace

PangoContext* MeasureContext() {
    return ThreadEngine().measure;
}
PangoContext* DrawContext() {
    return ThreadEngine().draw;
}

// The two function-local statics are made once, on the first call from any thread, and are shared
// by every thread's contexts.
const cairo_font_options_t* FontOptions(bool antialias) {
    static const cairo_font_options_t* smooth = MakeOptions(true);
    static const cairo_font_options_t* sharp = MakeOptions(false);
    return antialias ? smooth : sharp;
}

}  // namespace font_internal

namespace {

// Installed faces asked for after the requested one, so that a Windows face
// name resolves to a CJK face as a whole.
constexpr const char* kFallbackFamilies =
    ",WenQuanYi Micro Hei,Noto Sans CJK SC,Noto Sans SC,DejaVu Sans,sans-serif";

// LOGFONT heights beyond this are not fonts but mistakes.
constexpr int kMaxFontHeight = 2048;

// The family string is the requested face followed by the fallback list, so pango tries the face
// first. The weight is clamped to 100..1000 (1200 becomes 1000), and the size is absolute, in
// pixels scaled by PANGO_SCALE. The caller frees the result.
PangoFontDescription* Describe(const FontDesc& desc, double pixelSize) {
    PangoFontDescription* d = pango_font_description_new();
    std::string families = Utf16ToUtf8(desc.face);
    families += kFallbackFamilies;
    pango_font_description_set_family(d, families.c_str());
    pango_font_description_set_weight(d,
                                      static_cast<PangoWeight>(std::clamp(desc.weight, 100, 1000)));
    pango_font_description_set_style(d, desc.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    pango_font_description_set_absolute_size(d, pixelSize * PANGO_SCALE);
    return d;
}

}  // namespace

FontDesc DefaultGuiFontDesc() {
    FontDesc d;
    // A negative height is an em height, as in LOGFONT.
    d.face = u"宋体";
    d.height = -12;
    d.weight = 400;
    return d;
}

// A negative height is used directly as the em size, zero keeps 12, and a positive height is
// solved by probing at 100 pixels. For example, height 16 with a probed cell of 116 pixels gives
// 16 * 100 / 116 ≈ 13.79 pixels. Heights beyond ±2048 give nullptr.
std::shared_ptr<const Font> Font::Create(const FontDesc& desc) {
    if (std::abs(desc.height) > kMaxFontHeight) {
        return nullptr;
    }
    double pixelSize = 12;
    if (desc.height < 0) {
        pixelSize = -desc.height;
    } else if (desc.height > 0) {
        // A cell height: find the em size whose ascent + descent equals it.
        constexpr double kProbe = 100;
        PangoFontDescription* probe = Describe(desc, kProbe);
        PangoFontMetrics* m =
            pango_context_get_metrics(font_internal::MeasureContext(), probe, nullptr);
        const double cell = static_cast<double>(pango_font_metrics_get_ascent(m) +
                                                pango_font_metrics_get_descent(m)) /
                            PANGO_SCALE;
        pango_font_metrics_unref(m);
        pango_font_description_free(probe);
        // A face whose probe reports no ascent or descent keeps the 12-pixel default.
        if (cell > 0) {
            pixelSize = desc.height * kProbe / cell;
        }
    }
    void* native = Describe(desc, pixelSize);
    // The constructor is private, so make_shared cannot reach it. The result must be owned by a
    // shared_ptr for shared_from_this to work.
    return std::shared_ptr<const Font>(new Font(desc, native, pixelSize));
}

Font::Font(const FontDesc& desc, void* native, double pixelSize)
    : m_desc(desc), m_native(native), m_pixelSize(pixelSize) {}

Font::~Font() {
    pango_font_description_free(static_cast<PangoFontDescription*>(m_native));
}

// Ascent and descent are each rounded up before being added: ascent 10.2 and descent 2.3 give 11 +
// 3 = 14.
Font::Metrics Font::GetMetrics() const {
    PangoFontMetrics* m =
        pango_context_get_metrics(font_internal::MeasureContext(),
                                  static_cast<const PangoFontDescription*>(m_native), nullptr);
    Metrics out;
    out.ascent = PANGO_PIXELS_CEIL(pango_font_metrics_get_ascent(m));
    out.descent = PANGO_PIXELS_CEIL(pango_font_metrics_get_descent(m));
    out.height = out.ascent + out.descent;
    pango_font_metrics_unref(m);
    return out;
}

// Single-paragraph mode keeps line breaks in the text from starting new lines, so the result is
// always one line's extent.
Size Font::MeasureLine(std::u16string_view text) const {
    PangoLayout* layout = pango_layout_new(font_internal::MeasureContext());
    pango_layout_set_font_description(layout, static_cast<const PangoFontDescription*>(m_native));
    pango_layout_set_single_paragraph_mode(layout, TRUE);
    const std::string utf8 = Utf16ToUtf8(text);
    pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
    int w = 0;
    int h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    g_object_unref(layout);
    return {w, h};
}

// Pango indexes by UTF-8 byte, so the loop walks UTF-16 units while tracking the matching byte
// offset.
std::vector<int> Font::CaretPositions(std::u16string_view text) const {
    std::vector<int> positions(text.size() + 1, 0);
    if (text.empty()) {
        return positions;
    }
    PangoLayout* layout = pango_layout_new(font_internal::MeasureContext());
    pango_layout_set_font_description(layout, static_cast<const PangoFontDescription*>(m_native));
    pango_layout_set_single_paragraph_mode(layout, TRUE);
    const std::string utf8 = Utf16ToUtf8(text);
    pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
    int byte = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        // A low half that follows a high half is not a character of its own; it copies the
        // position of the pair's start.
        const bool lowHalf =
            c >= 0xDC00 && c <= 0xDFFF && i > 0 && text[i - 1] >= 0xD800 && text[i - 1] <= 0xDBFF;
        if (lowHalf) {
            positions[i] = positions[i - 1];
            continue;
        }
        PangoRectangle pos;
        pango_layout_index_to_pos(layout, byte, &pos);
        positions[i] = PANGO_PIXELS(pos.x);
        // The UTF-8 length of this character (a pair counts once).
        const bool pair = c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() &&
                          text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
        // For "a中😀" the bytes are 0 for a, 1 for 中 and 4 for the pair, whose low half adds
        // nothing.
        byte += pair ? 4 : c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
    }
    int w = 0;
    int h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    // The last entry is the whole layout's width rather than a position from index_to_pos.
    positions[text.size()] = w;
    g_object_unref(layout);
    return positions;
}

// Each thread makes its own default font on first call; the fixed description always passes
// Create's height check.
const std::shared_ptr<const Font>& DefaultFont() {
    thread_local const std::shared_ptr<const Font> font = Font::Create(DefaultGuiFontDesc());
    return font;
}

// The measured size is discarded; only the font lookups and shaping it causes matter.
void WarmUpText(std::u16string_view face) {
    FontDesc desc;
    desc.face = std::u16string(face);
    if (const auto font = Font::Create(desc)) {
        font->MeasureLine(u"正在安装，已完成 0%");
    }
}

}  // namespace zeph::platform
