// Pictures that are not skins: a run-time picture by handle (`memimage`),
// an icon by handle (`hicon`) and an icon of the program or of the system
// (`icon`). UI thread only.
#pragma once

#include <memory>

#include "ui/bk_window.h"
#include "ui/controls/memory_pictures.h"

namespace zeph::ui {

// A picture stretched over the element, sized by the picture unless a
// 4-value position gives the size.
class CBkPictureWnd : public CBkWindow {
  public:
    using CBkWindow::CBkWindow;
    Size CalcSize(std::optional<Size> box) override;
    void OnPaint(platform::DeviceContext& dc) override;

  protected:
    virtual std::shared_ptr<const platform::Bitmap> Picture() const = 0;
};

// `memimage`: the picture of handle `mempointer` (BkMemoryPictures).
class CBkMemoryImage : public CBkPictureWnd {
  public:
    CBkMemoryImage() : CBkPictureWnd("memimage") {}
    AttrResult SetAttribute(std::string_view name, std::string_view value, bool loading) override;

  protected:
    std::shared_ptr<const platform::Bitmap> Picture() const override;

  private:
    BkMemoryPictures::Handle m_handle = 0;
};

// `hicon`: the icon of handle `handle`. With `autodel` the element releases
// the handle when another replaces it and when the element goes.
class CBkHIcon : public CBkPictureWnd {
  public:
    CBkHIcon() : CBkPictureWnd("hicon") {}
    ~CBkHIcon() override;
    AttrResult SetAttribute(std::string_view name, std::string_view value, bool loading) override;

  protected:
    std::shared_ptr<const platform::Bitmap> Picture() const override;

  private:
    void ReleaseOwned();
    BkMemoryPictures::Handle m_handle = 0;
    int m_autoDel = 0;
};

// The system icons by id.
enum class SystemIcon : int {
    Application = 32512,
    Error = 32513,
    Question = 32514,
    Warning = 32515,
    Information = 32516,
    Logo = 32517,
    Shield = 32518,
};

// `icon`: the picture numbered `src` among the program's icons ("ico", else
// "png" resources), or with `oem` a system icon, `size` pixels square
// (default 32, DPI-scaled), centred in the element.
class CBkIconWnd : public CBkWindow {
  public:
    CBkIconWnd() : CBkWindow("icon") {}
    AttrResult SetAttribute(std::string_view name, std::string_view value, bool loading) override;
    Size CalcSize(std::optional<Size> box) override;
    void OnPaint(platform::DeviceContext& dc) override;
    Rect IconRect() const;

  private:
    int IconSize() const;
    int m_src = 0;
    int m_oem = 0;
    int m_size = 32;
    std::shared_ptr<const platform::Bitmap> m_picture;  // of m_src, made on first use
    bool m_pictureTried = false;
};

// Draws a system icon into the square (an unknown id draws the application
// icon).
void DrawSystemIcon(platform::DeviceContext& dc, SystemIcon icon, const Rect& square);

}  // namespace zeph::ui
