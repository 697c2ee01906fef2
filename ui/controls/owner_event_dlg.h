// A container that reports the mouse messages of its elements to one
// listener (`ownereventdlg`): a screen finds it by id, sets itself as the
// listener and handles every element inside in one place. With
// `onlydrawchild` the container takes the mouse itself and reports which
// child is under it, including a leave when the mouse goes from one child
// to another. UI thread only.
#pragma once

#include "ui/bk_dialog.h"

namespace zeph::ui {

class CBkOwnerEventDlg;

class IBkOwnerEventListener {
  public:
    virtual ~IBkOwnerEventListener() = default;
    // A mouse message (WM_MOUSEMOVE ... WM_MOUSEWHEEL, WM_MOUSELEAVE) for an
    // element inside `owner`, with the point in client coordinates.
    virtual void OnOwnerEvent(CBkOwnerEventDlg& owner, CBkWindow& element, std::uint32_t message,
                              Point point) = 0;
};

class CBkOwnerEventDlg : public CBkDialog, public IBkMouseHook {
  public:
    CBkOwnerEventDlg() : CBkDialog("ownereventdlg") {}
    ~CBkOwnerEventDlg() override;

    bool Load(const tinyxml2::XMLElement* xml) override;
    platform::LResult ProcessMessage(std::uint32_t message, platform::WParam wParam,
                                     platform::LParam lParam) override;
    void OnElementMouse(std::uint32_t message, CBkWindow* element, const Rect& rect,
                        Point point) override;

    void SetEventListener(IBkOwnerEventListener* listener) { m_listener = listener; }
    // Reports the messages of every element inside that has no mouse hook
    // of its own; called after loading, and again after adding elements.
    void HookChildren();

  private:
    void Report(CBkWindow& element, std::uint32_t message, Point point);

    IBkOwnerEventListener* m_listener = nullptr;  // not owned: the screen
    ElementHandle m_childUnder = 0;               // with onlydrawchild
};

}  // namespace zeph::ui
