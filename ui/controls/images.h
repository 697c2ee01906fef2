// Picture elements over skins: a background picture that may be tiled
// (`imgbg`), a picture seen through a scrolled window (`scrollimg`), a
// picture drawn grey (`imggray`), with its own opacity (`imgex`, `imgex2`)
// or rotated (`imgrotale`). UI thread only.
#pragma once

#include "ui/controls/skinned.h"

namespace zeph::ui {

// A skin with a sub-image index. Its size is the skin's (sub-)image, DPI-
// scaled, unless a 4-value position gives one.
class CBkSkinPicture : public CBkSkinnedWnd {
  public:
    using CBkSkinnedWnd::CBkSkinnedWnd;
    AttrResult SetAttribute(std::string_view name, std::string_view value, bool loading) override;
    Size CalcSize(std::optional<Size> box) override;

    int Sub() const { return m_sub; }

  protected:
    // The picture's own size (DPI-scaled), (0, 0) without one.
    virtual Size PictureSize() const { return SkinSize(); }
    // `size` with each dimension the picture has taken from the picture.
    Size PictureSized(Size size) const;

    int m_sub = 0;
};

// `imgbg`: the skin stretched over the element, or with `fill` repeated
// from the top-left in tiles of `cx` x `cy` (default: the picture's size).
class CBkImageBg : public CBkSkinPicture {
  public:
    CBkImageBg() : CBkSkinPicture("imgbg") {}
    AttrResult SetAttribute(std::string_view name, std::string_view value, bool loading) override;
    void OnPaint(platform::DeviceContext& dc) override;

  protected:
    Size PictureSize() const override;

  private:
    int m_fill = 0;
    int m_cx = 0;
    int m_cy = 0;
};

// `scrollimg`: a picture of `cx` x `cy` (default: its own size) seen through
// the element, moved left by `hpos` when `hscroll` is set and up by `vpos`
// when `vscroll` is set; positions stay inside the picture.
class CBkImageScroll : public CBkSkinPicture {
  public:
    CBkImageScroll() : CBkSkinPicture("scrollimg") {}
    AttrResult SetAttribute(std::string_view name, std::string_view value, bool loading) override;
    void OnPaint(platform::DeviceContext& dc) override;
    // The scroll offsets in effect, after clamping.
    Point ScrollOffset() const;

  protected:
    Size PictureSize() const override;

  private:
    int m_hScroll = 0;
    int m_vScroll = 0;
    int m_hPos = 0;
    int m_vPos = 0;
    int m_cx = 0;
    int m_cy = 0;
};

// `imggray`: the skin stretched over the element, in shades of grey while
// `gray` is non-zero.
class CBkImgGray : public CBkSkinPicture {
  public:
    CBkImgGray() : CBkSkinPicture("imggray") {}
    AttrResult SetAttribute(std::string_view name, std::string_view value, bool loading) override;
    void OnPaint(platform::DeviceContext& dc) override;

  private:
    int m_gray = 0;
};

// `imgex`: the skin stretched with its own opacity `alpha` (0-255).
class CBkImageEx : public CBkSkinPicture {
  public:
    CBkImageEx() : CBkSkinPicture("imgex") {}
    AttrResult SetAttribute(std::string_view name, std::string_view value, bool loading) override;
    void OnPaint(platform::DeviceContext& dc) override;

  protected:
    explicit CBkImageEx(const char* tag) : CBkSkinPicture(tag) {}
    std::uint8_t Opacity() const;

    int m_alphaOwn = 255;
};

// `imgex2`: as `imgex`; with `stretch` 0 the picture keeps its size,
// centred, or at the top edge with `topdraw`.
class CBkImageEx2 : public CBkImageEx {
  public:
    CBkImageEx2() : CBkImageEx("imgex2") {}
    AttrResult SetAttribute(std::string_view name, std::string_view value, bool loading) override;
    void OnPaint(platform::DeviceContext& dc) override;
    // Where the picture goes inside the element.
    Rect PictureRect() const;

  private:
    int m_stretch = 1;
    int m_topDraw = 0;
};

// `imgrotale`: the skin stretched over the element and turned clockwise by
// `angle` degrees about the element's centre, inside the element.
class CBkImageRotale : public CBkSkinPicture {
  public:
    CBkImageRotale() : CBkSkinPicture("imgrotale") {}
    AttrResult SetAttribute(std::string_view name, std::string_view value, bool loading) override;
    void OnPaint(platform::DeviceContext& dc) override;

  private:
    int m_angle = 0;
};

// The transform that applies `inner` first and then `outer`.
platform::Transform Compose(const platform::Transform& outer, const platform::Transform& inner);
// A clockwise turn by `degrees` about `centre`.
platform::Transform Rotation(double degrees, Point centre);

}  // namespace zeph::ui
