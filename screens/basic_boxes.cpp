#include "screens/basic_boxes.h"

#include "base/strings.h"
#include "platform/windows/timer.h"
#include "platform/windows/window.h"
#include "screens/folder_browser.h"
#include "ui/host/dialog_impl.h"

namespace zeph::screens {
namespace {

constexpr int kMessageLayout = 11003;
constexpr int kExitLayout = 11004;
constexpr int kRecommendLayout = 11005;
constexpr std::uintptr_t kRecommendTimer = 1;

// Splits at the first "\n".
std::pair<std::u16string, std::u16string> SplitLine(const std::u16string& text) {
    const size_t at = text.find(u'\n');
    if (at == std::u16string::npos) {
        return {text, {}};
    }
    return {text.substr(0, at), text.substr(at + 1)};
}

// One box: the ids that close it and the result each gives.
class PlainBox : public ui::CBkDialogImpl {
  public:
    PlainBox(int layout, std::function<void(ui::CBkDialogImpl&)> fill, int firstButton,
             int secondButton, int closeButton)
        : ui::CBkDialogImpl(layout),
          m_fill(std::move(fill)),
          m_first(firstButton),
          m_second(secondButton),
          m_close(closeButton) {}

  protected:
    bool OnInitDialog() override {
        m_fill(*this);
        return true;
    }
    void OnElementNotify(const ui::ElementNotify& notify) override {
        if (notify.code != ui::kNotifyCommand) {
            return;
        }
        const int id = static_cast<int>(notify.itemId);
        if (id == m_first || (id == ui::kIdOk && FirstShown())) {
            EndDialog(kBoxFirstButton);
        } else if (id == m_second || (id == ui::kIdOk && !FirstShown())) {
            EndDialog(kBoxSecondButton);
        } else if (id == m_close || id == ui::kIdCancel) {
            EndDialog(kBoxClosed);
        } else if (id == 1006) {
            EndDialog(kBoxFirstLink);
        } else if (id == 1007) {
            EndDialog(kBoxSecondLink);
        }
    }

  private:
    bool FirstShown() {
        ui::CBkWindow* first = FindElementById(m_first);
        return first != nullptr && first->IsVisible();
    }

    std::function<void(ui::CBkDialogImpl&)> m_fill;
    int m_first;
    int m_second;
    int m_close;
};

const char* IconSkin(int32_t icon) {
    switch (icon) {
        case 1:
            return "circle_blue_tick";
        case 2:
            return "circle_blue_i";
        case 3:
            return "circle_red_exclamation";
        default:
            return "circle_blue_question";
    }
}

// The recommendation pop-up: its answer by click or by time.
class PlainRecommendPopup : public ui::CBkDialogImpl {
  public:
    PlainRecommendPopup(std::u16string picture, std::u16string text)
        : ui::CBkDialogImpl(kRecommendLayout),
          m_picture(std::move(picture)),
          m_text(std::move(text)) {}

  protected:
    bool OnInitDialog() override {
        SetElementStringAttribute(2001, "filepath", m_picture);
        if (!m_text.empty()) {
            SetElementText(20030, m_text);
        }
        platform::SetTimer(Hwnd(), kRecommendTimer, kRecommendPopupTimeoutMs);
        return true;
    }
    std::optional<platform::LResult> OnDialogMessage(std::uint32_t message, platform::WParam wParam,
                                                     platform::LParam) override {
        if (message == platform::WM_TIMER && wParam == kRecommendTimer) {
            platform::KillTimer(Hwnd(), kRecommendTimer);
            EndDialog(3);
            return 0;
        }
        return std::nullopt;
    }
    void OnElementNotify(const ui::ElementNotify& notify) override {
        if (notify.code != ui::kNotifyCommand) {
            return;
        }
        if (notify.itemId == 2003) {
            EndDialog(1);
        } else if (notify.itemId == 2002 || notify.itemId == ui::kIdCancel) {
            EndDialog(2);
        }
    }

  private:
    std::u16string m_picture;
    std::u16string m_text;
};

std::optional<std::u16string> BrowseForFolder(platform::WindowHandle owner) {
    FolderBrowser browser;
    return browser.Browse(owner);
}

ScreenBoxes DefaultBoxes() {
    return {&ShowPlainMessageBox, &ShowPlainExitConfirm, &ShowPlainRecommendPopup,
            &BrowseForFolder};
}

}  // namespace

ScreenBoxes& Boxes() {
    static ScreenBoxes boxes = DefaultBoxes();
    return boxes;
}

void ResetBoxes() {
    Boxes() = DefaultBoxes();
}

std::u16string ExitQuestion() {
    return U16("关闭后会中断软件安装流程，\n是否关闭？");
}

int32_t ShowPlainMessageBox(platform::WindowHandle parent, const MessageBoxRequest& request) {
    PlainBox box(
        kMessageLayout,
        [&](ui::CBkDialogImpl& b) {
            b.SetElementAttribute(1002, "skin", IconSkin(request.icon));
            const auto [first, rest] = SplitLine(request.message);
            b.SetElementText(1003, first);
            if (!rest.empty() || request.message.find(u'\n') != std::u16string::npos) {
                const auto [second, third] = SplitLine(rest);
                b.SetElementText(1004, second);
                b.SetElementText(1012, third);
                b.SetElementVisible(1004, true);
                b.SetElementVisible(1012, request.lineLayout == 2);
            }
            const bool firstButton = (request.flags & 1) != 0;
            const bool secondButton = (request.flags & 2) != 0;
            b.SetElementVisible(1008, firstButton);
            if (firstButton && !request.firstText.empty()) {
                b.SetElementText(1009, request.firstText);
            }
            if (!firstButton && (request.flags & 4) != 0) {
                b.SetElementText(1006, request.firstText);
                b.SetElementVisible(1006, true);
            }
            b.SetElementVisible(1010, secondButton);
            if (secondButton && !request.secondText.empty()) {
                b.SetElementText(1011, request.secondText);
            }
            if (secondButton && !firstButton) {
                b.SetElementAttribute(1010, "pos", "-110,-35,-31,-9");
            }
            if (!secondButton && (request.flags & 8) != 0) {
                b.SetElementText(1007, request.secondText);
                b.SetElementVisible(1007, true);
            }
            if (request.installLogo) {
                b.SetElementAttribute(900, "skin", "messagebox_install_logo");
            }
        },
        1008, 1010, 1000);
    return static_cast<int32_t>(box.DoModal(parent));
}

int32_t ShowPlainExitConfirm(platform::WindowHandle parent, bool installLogo) {
    PlainBox box(
        kExitLayout,
        [&](ui::CBkDialogImpl& b) {
            const auto [first, second] = SplitLine(ExitQuestion());
            b.SetElementText(103, first);
            b.SetElementText(104, second);
            b.SetElementVisible(104, true);
            b.SetElementAttribute(103, "pos", "100,25,-20,50");
            if (installLogo) {
                b.SetElementAttribute(99, "skin", "messagebox_install_logo");
            }
        },
        108, 110, 100);
    return static_cast<int32_t>(box.DoModal(parent));
}

int32_t ShowPlainRecommendPopup(const std::u16string& picturePath,
                                const std::u16string& buttonText) {
    PlainRecommendPopup popup(picturePath, buttonText);
    return static_cast<int32_t>(popup.DoModal(0));
}

}  // namespace zeph::screens
