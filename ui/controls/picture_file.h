// Pictures that do not come from the skin list: `storageimage` shows a
// picture file (loaded at every paint, so a screen may replace the file),
// `expendimg` a skin's picture as a nine-grid with margins of its own. UI
// thread only.
#pragma once

#include <string>

#include "ui/bk_window.h"

namespace zeph::ui {

class CBkStorageImage : public CBkWindow {
  public:
    CBkStorageImage() : CBkWindow("storageimage") {}
    AttrResult SetAttribute(std::string_view name, std::string_view value, bool loading) override;
    // The file (relative paths against the current folder) stretched over
    // the rectangle, sub-image `sub` when `subwidth` cuts it into several;
    // nothing when it cannot be read.
    void OnPaint(platform::DeviceContext& dc) override;

  protected:
    explicit CBkStorageImage(const char* tag) : CBkWindow(tag) {}
    // The opacity the picture is drawn with.
    virtual std::uint8_t PictureOpacity() const { return Opacity(); }

  private:
    std::u16string m_path;
    int m_subWidth = 0;
    int m_sub = 0;
};

class CBkExpendImg : public CBkWindow {
  public:
    CBkExpendImg() : CBkWindow("expendimg") {}
    AttrResult SetAttribute(std::string_view name, std::string_view value, bool loading) override;
    // Corners keep their size; edges and centre are stretched, or with
    // `stretch="0"` repeated.
    void OnPaint(platform::DeviceContext& dc) override;

  private:
    std::string m_skin;
    int m_skinAlpha = 255;
    int m_marginLeft = 0;
    int m_marginRight = 0;
    int m_marginTop = 0;
    int m_marginBottom = 0;
    int m_stretch = 1;
};

}  // namespace zeph::ui
