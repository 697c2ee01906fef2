// Rich text elements (`richtext`, `richtextex`): inline markup for bold,
// italic, underline, size, colour, vertical alignment, line breaks, offsets,
// links and (`richtextex`) pictures, laid out line by line inside the
// element with character-wise wrapping. Links show a hover colour and report
// clicks with their own id. UI thread only.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "ui/bk_style.h"
#include "ui/bk_window.h"
#include "ui/controls/rich_markup.h"

namespace zeph::ui {

class RichFlow;

class CBkRichText : public CBkWindow {
  public:
    explicit CBkRichText(const char* tag = "richtext") : CBkWindow(tag) {}

    bool Load(const tinyxml2::XMLElement* xml) override;
    AttrResult SetAttribute(std::string_view name, std::string_view value, bool loading) override;
    void OnPlacement(Point origin, int boxWidth, int boxHeight) override;
    Size CalcSize(std::optional<Size> box) override;
    void OnPaint(platform::DeviceContext& dc) override;
    platform::LResult ProcessMessage(std::uint32_t message, platform::WParam wParam,
                                     platform::LParam lParam) override;
    void SetCursorFromStyle() override;

    // Replaces the markup with the children of a `richtext` element given as
    // text, e.g. "<richtext>a <b>b</b></richtext>"; false when it does not
    // parse.
    bool SetMarkupText(std::string_view utf8);

    struct Link {
        std::u16string text;
        int id = 0;
        Colorref color = kNoColor;       // own `color`, else the link class's
        Colorref hoverColor = kNoColor;  // own `hover_color`, else the link class's
        Rect rect;
    };
    // As laid out last (placement or paint).
    const std::vector<Link>& Links() const { return m_links; }
    // Index into Links() of the link under the mouse, -1 for none.
    int HotLink() const { return m_hotLink; }

    // One laid-out piece: a run of text in one font and colour, or a picture.
    struct Piece {
        std::u16string text;
        Rect rect;
        std::uint16_t font = 0;
        Colorref color = kNoColor;  // none: the element's colour
        int link = -1;
        std::shared_ptr<const platform::Bitmap> picture;
        Colorref fill = kNoColor;  // behind a picture
    };
    const std::vector<Piece>& Pieces() const { return m_pieces; }

  protected:
    virtual bool AllowsPictures() const { return false; }

  private:
    enum class VAlign { Top, Center, Bottom };
    struct RunState {
        std::uint16_t font = 0;
        Colorref color = kNoColor;
        VAlign valign = VAlign::Top;
    };

    // Lays the markup out inside `area`; returns the used extent.
    Size Layout(const Rect& area);
    void Walk(const std::vector<RichNode>& nodes, const RunState& state, RichFlow& flow);
    void PlaceLink(const RichNode& a, const RunState& state, RichFlow& flow);
    void PlacePicture(const RichNode& img, const RunState& state, RichFlow& flow);
    int AlignedTop(int lineTop, int lineHeight, int height, VAlign valign) const;
    std::shared_ptr<const platform::Bitmap> Picture(const std::string& path);
    int LinkAt(Point p) const;
    void SetHotLink(int index);
    std::uint16_t BaseFontCode() const;

    std::vector<RichNode> m_markup;
    std::vector<Piece> m_pieces;
    std::vector<Link> m_links;
    int m_hotLink = -1;
    int m_pressedLink = -1;

    std::optional<std::uint16_t> m_defaultFont;
    std::optional<BkStyle> m_linkStyle;  // copied when `linkclass` is set
    int m_forceCursor = 0;
    int m_adjustPos = 0;
    int m_autoAdjustYaHei = 0;
    // Decoded pictures by path; a failed load is remembered as nullptr.
    std::map<std::string, std::shared_ptr<const platform::Bitmap>> m_pictures;
};

// Rich text that also shows pictures: `<img src="path" offset="hex"
// color="RRGGBB"/>`.
class CBkRichTextEx : public CBkRichText {
  public:
    CBkRichTextEx() : CBkRichText("richtextex") {}

  protected:
    bool AllowsPictures() const override { return true; }
};

}  // namespace zeph::ui
