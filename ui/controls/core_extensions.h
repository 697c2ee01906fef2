// Variants of installer controls: the progress bar with text after the
// percentage and its fill placed from the left (`progressex`), and the
// picture file with an opacity of its own (`storageimageex`). UI thread
// only.
#pragma once

#include "ui/controls/picture_file.h"
#include "ui/controls/progress.h"

namespace zeph::ui {

// `progressex`: shows "%d%%" followed by `extendtext` (with `showpercent`),
// and its `posskin` box starts `posimg_left` pixels from the left edge (by
// default where a progress bar's would, at `skinposx`).
class CBkProgressEx : public CBkProgress {
  public:
    CBkProgressEx() : CBkProgress("progressex") {}
    AttrResult SetAttribute(std::string_view name, std::string_view value, bool loading) override;

  protected:
    std::u16string PercentText(int percent) const override;
    int PosSkinLeft() const override;

  private:
    std::u16string m_extendText;
    std::optional<int> m_posImgLeft;
};

// `storageimageex`: a `storageimage` drawn with opacity `alpha` (0-255,
// default 255) on top of the element's own.
class CBkStorageImageEx : public CBkStorageImage {
  public:
    CBkStorageImageEx() : CBkStorageImage("storageimageex") {}
    AttrResult SetAttribute(std::string_view name, std::string_view value, bool loading) override;

  protected:
    std::uint8_t PictureOpacity() const override;

  private:
    int m_alphaOwn = 255;
};

}  // namespace zeph::ui
