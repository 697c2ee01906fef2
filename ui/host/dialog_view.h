// The child-window host: a `CBkDialogView` fills a screen's dialog (control
// id 1000) and sends its notifications to that dialog. UI thread only.
#pragma once

#include "ui/host/host_window.h"

namespace zeph::ui {

class CBkDialogView : public CBkHostWnd {
  public:
    explicit CBkDialogView(int layoutNumber = 0);

    // Loads the layout when none is loaded and creates the view as a child
    // of `parent` over `rect` (the parent's client area when not given).
    // 0 on failure.
    platform::WindowHandle Create(platform::WindowHandle parent,
                                  std::optional<Rect> rect = std::nullopt,
                                  int controlId = static_cast<int>(kViewControlId));

  protected:
    platform::LResult HandleMessage(std::uint32_t message, platform::WParam wParam,
                                    platform::LParam lParam) override;
    platform::WindowHandle NotifyTarget() const override;
    std::uintptr_t NotifyIdFrom() const override;
    platform::WindowHandle DragWindow() const override;
    bool IsClickableTag(const CBkWindow& element) const override;
};

}  // namespace zeph::ui
