// Pictures: `img` draws a skin's sub-image over its rectangle (optionally
// clipped to a rounded shape or drawn in three parts); `imgbtn` adds the
// button look: state sub-images, an icon, a caption, a mask, and groups in
// which one button at a time is checked. UI thread only.
#pragma once

#include <string>
#include <vector>

#include "ui/controls/images.h"

namespace zeph::ui {

class CBkImageWnd : public CBkSkinPicture {
  public:
    explicit CBkImageWnd(const char* tag = "img") : CBkSkinPicture(tag) {}
    ~CBkImageWnd() override;

    AttrResult SetAttribute(std::string_view name, std::string_view value, bool loading) override;
    void OnAttributesLoaded() override;
    // The common size, then each non-zero dimension of the skin's
    // (sub-)image, DPI-scaled: a picture is as large as its skin, whatever
    // its position says.
    Size CalcSize(std::optional<Size> box) override;
    void OnPaint(platform::DeviceContext& dc) override;

    const std::string& Group() const { return m_group; }
    // Whether some member of the element's group is checked.
    bool GroupHasChecked() const;

    // `cliptype` values.
    static constexpr int kClipNone = 0;
    static constexpr int kClipRoundRect = 1;   // clipparam: radius x[, radius y]
    static constexpr int kClipEllipse = 2;     // clipparam: inset from the rectangle
    static constexpr int kClipThreeParts = 3;  // clipparam: left width, right width

  protected:
    // The skin over the rectangle with the sub-image `state`, clipped as
    // `cliptype` asks.
    void DrawPicture(platform::DeviceContext& dc, int state);

    std::string m_ico;
    int m_icoTop = 0;
    std::u16string m_caption;
    int m_captionTop = 0;
    std::string m_group;
    std::string m_mask;
    int m_clipType = kClipNone;
    std::vector<int> m_clipParam;
    int m_alphaPercent = 100;

  private:
    void DrawClipped(platform::DeviceContext& dc, int state);
    void DrawThreeParts(platform::DeviceContext& dc, int state);
};

class CBkImageBtnWnd : public CBkImageWnd {
  public:
    CBkImageBtnWnd() : CBkImageWnd("imgbtn") {}

    void OnPaint(platform::DeviceContext& dc) override;
    bool NeedsRedrawOnStateChange(std::uint32_t oldState) const override;
    // A release over a grouped button checks it and unchecks the rest of
    // the group, or unchecks it when it was checked.
    platform::LResult ProcessMessage(std::uint32_t message, platform::WParam wParam,
                                     platform::LParam lParam) override;

    // The sub-image index: the grouped mapping (2 checked or pushed, 1
    // hovered, else 0) while a member of its group is checked, else the
    // corrected one.
    int ButtonState() const;
};

}  // namespace zeph::ui
