// Check boxes and radio buttons: a box at the left drawn from a skin per
// checked state (the corrected state picks the sub-image), the text after
// it, centred vertically. A release inside toggles a check box and checks a
// radio button (unchecking the rest of its group). Without the skins a
// plain box is drawn. UI thread only.
#pragma once

#include <string>

#include "ui/bk_window.h"

namespace zeph::ui {

class CBkCheckBase : public CBkWindow {
  public:
    AttrResult SetAttribute(std::string_view name, std::string_view value, bool loading) override;
    Size CalcSize(std::optional<Size> box) override;
    void OnPaint(platform::DeviceContext& dc) override;
    bool NeedsRedrawOnStateChange(std::uint32_t oldState) const override;
    platform::LResult ProcessMessage(std::uint32_t message, platform::WParam wParam,
                                     platform::LParam lParam) override;
    std::uint32_t EffectiveTextMode(std::uint32_t classMode) const override;
    Rect TextRect() const override;

    bool IsChecked() const { return (m_state & kStateChecked) != 0; }
    // The box, vertically centred at the left.
    Rect BoxRect() const;

  protected:
    CBkCheckBase(const char* tag, std::string skin, std::string skinCheck)
        : CBkWindow(tag), m_skin(std::move(skin)), m_skinCheck(std::move(skinCheck)) {}
    virtual void OnClicked() = 0;
    // The box without skins: an outline, and a mark when checked.
    virtual void DrawPlainBox(platform::DeviceContext& dc, const Rect& box) = 0;
    void DrawBox(platform::DeviceContext& dc, const Rect& box);
    Size BoxSize() const;

    std::string m_skin;
    std::string m_skinCheck;
    int m_boxWidth = 13;
    int m_boxHeight = 0;  // 0: as wide
    int m_textSpacing = 4;
};

class CBkCheckBox : public CBkCheckBase {
  public:
    CBkCheckBox() : CBkCheckBase("check", "cmn_checkbox", "cmn_checkbox_check") {}
    AttrResult SetAttribute(std::string_view name, std::string_view value, bool loading) override;
    int UniqueId() const { return m_uniqueId; }

  protected:
    void OnClicked() override;
    void DrawPlainBox(platform::DeviceContext& dc, const Rect& box) override;

  private:
    int m_uniqueId = 0;
};

class CBkRadioBox : public CBkCheckBase {
  public:
    CBkRadioBox() : CBkRadioBox("radio") {}
    ~CBkRadioBox() override;
    AttrResult SetAttribute(std::string_view name, std::string_view value, bool loading) override;
    void OnAttributesLoaded() override;
    const std::string& Group() const { return m_group; }

  protected:
    explicit CBkRadioBox(const char* tag) : CBkCheckBase(tag, "cmn_radio", "cmn_radio_check") {}
    void OnClicked() override;
    void DrawPlainBox(platform::DeviceContext& dc, const Rect& box) override;

  private:
    std::string m_group;
};

// A radio button drawn entirely by its skins: the picture fills the
// element and the text is centred on it.
class CBkSelfDefineRadioBox : public CBkRadioBox {
  public:
    CBkSelfDefineRadioBox() : CBkRadioBox("customradio") {}
    Size CalcSize(std::optional<Size> box) override;
    void OnPaint(platform::DeviceContext& dc) override;
    std::uint32_t EffectiveTextMode(std::uint32_t classMode) const override;
    Rect TextRect() const override;
};

}  // namespace zeph::ui
