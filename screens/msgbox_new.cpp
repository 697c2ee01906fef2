// The general message box: filling its elements from the arguments.
#include "screens/msgbox_new.h"

namespace zeph::screens {

namespace {

// Element ids of layout 11003.
constexpr int kHeader = 115;
constexpr int kLogo = 900;
constexpr int kCloseButton = 1000;
constexpr int kCaption = 1001;
constexpr int kIcon = 1002;
constexpr int kLine1 = 1003;
constexpr int kLine2 = 1004;
constexpr int kLine3 = 1012;
constexpr int kFirstLink = 1006;
constexpr int kSecondLink = 1007;
constexpr int kFirstButton = 1008;
constexpr int kFirstButtonText = 1009;
constexpr int kSecondButton = 1010;
constexpr int kSecondButtonText = 1011;

// The header's gradient runs over a fixed width wider than the box.
constexpr platform::Argb kGradientFrom = 0xFF2F91D7;
// The gradient's endpoints are the fixed points x 0 and x 665, not the header rect's edges, so a
// header narrower than 665 pixels shows only the left part of the blend.
constexpr platform::Argb kGradientTo = 0xFF226AC0;
constexpr int kGradientWidth = 665;

// Question, and any value outside the listed ones, leaves the switch and gets the question skin.
const char* IconSkin(MsgboxIcon icon) {
    switch (icon) {
        case MsgboxIcon::Tick:
            return "circle_blue_tick";
        case MsgboxIcon::Info:
            return "circle_blue_i";
        case MsgboxIcon::Exclamation:
            return "circle_red_exclamation";
        case MsgboxIcon::Question:
            break;
    }
    return "circle_blue_question";
}

}  // namespace

// Same base as the lite box but with the full window animation; the arguments are moved in and
// read only when Fill runs.
KNewMsgbox::KNewMsgbox(NewMsgboxArgs args)
    : KMsgboxBase(kLayout, AltScreen::NewMsgbox, std::make_unique<ui::CWndAnimate>()),
      m_args(std::move(args)) {}

// The header element holds the address of m_gradient from Fill, so it is cleared before that
// member is destroyed; both here and in Fill a missing header element is skipped.
KNewMsgbox::~KNewMsgbox() {
    if (ui::CBkWindow* header = FindElementById(kHeader)) {
        header->SetPaintHook(nullptr);
    }
}

// Paints only in the Before stage, so the element's own drawing lands on top of the gradient;
// every stage returns true.
bool KNewMsgbox::HeaderGradient::OnElementPaint(ui::CBkWindow*, platform::DeviceContext& dc,
                                                const platform::Rect& rect, ui::PaintStage stage) {
    if (stage == ui::PaintStage::Before) {
        dc.FillLinearGradient(rect, {0, 0}, kGradientFrom, {kGradientWidth, 0}, kGradientTo);
    }
    return true;
}

// An empty caption leaves the layout's caption text. The message goes before the buttons, and
// neither step hides anything, so buttons the Explanation layout shows stay visible whatever the
// flags ask.
void KNewMsgbox::Fill() {
    if (ui::CBkWindow* header = FindElementById(kHeader)) {
        header->SetPaintHook(&m_gradient);
    }
    SetElementAttribute(kIcon, "skin", IconSkin(m_args.icon));
    if (!m_args.caption.empty()) {
        SetElementText(kCaption, m_args.caption);
    }
    FillMessage();
    FillButtons();
    if (m_args.logo == InstallLogo::Shown) {
        SetElementAttribute(kLogo, "skin", "messagebox_install_logo");
    }
}

void KNewMsgbox::FillMessage() {
    const std::u16string_view message = m_args.message;
    const size_t first = message.find(u'\n');
    if (first == std::u16string_view::npos) {
        SetElementText(kLine1, message);
    } else {
        SetElementText(kLine1, message.substr(0, first));
        const std::u16string_view rest = message.substr(first + 1);
        const size_t second = rest.find(u'\n');
        if (second == std::u16string_view::npos) {
            SetElementText(kLine2, rest);
        } else {
            SetElementText(kLine2, rest.substr(0, second));
            SetElementText(kLine3, rest.substr(second + 1));
        }
        SetElementVisible(kLine2, true);
    }
    switch (m_args.lines) {
        case MsgboxLines::Explanation:
            SetElementVisible(kFirstButton, true);
            SetElementVisible(kSecondButton, true);
            SetElementAttribute(kLine2, "pos", "92,58,-21,73");
            SetElementAttribute(kLine2, "class", "lite_msg_boxtext_explain");
            break;
        case MsgboxLines::ThreeLines:
            SetElementVisible(kLine3, true);
            // Moves the three lines onto a 20-pixel pitch, at tops 28, 48 and 68.
            SetElementAttribute(kLine1, "pos", "92,28,-21,43");
            SetElementAttribute(kLine2, "pos", "92,48,-21,63");
            SetElementAttribute(kLine3, "pos", "92,68,-21,83");
            break;
        case MsgboxLines::Normal:
            break;
    }
}

// Each slot shows its button when the button flag is set, otherwise its link when the link flag is
// set; with both flags set the button wins. A button with empty text keeps the layout's caption,
// while a link always takes the given text, even an empty one.
void KNewMsgbox::FillButtons() {
    const int32_t flags = m_args.flags;
    if ((flags & kShowFirstButton) != 0) {
        SetElementVisible(kFirstButton, true);
        if (!m_args.firstText.empty()) {
            SetElementText(kFirstButtonText, m_args.firstText);
        }
    } else if ((flags & kFirstLinkInstead) != 0) {
        SetElementVisible(kFirstLink, true);
        SetElementText(kFirstLink, m_args.firstText);
    }
    if ((flags & kShowSecondButton) != 0) {
        SetElementVisible(kSecondButton, true);
        if (!m_args.secondText.empty()) {
            SetElementText(kSecondButtonText, m_args.secondText);
        }
        // Example: flags equal to kShowSecondButton alone move the second button here.
        if ((flags & kShowFirstButton) == 0) {
            // The only button sits centred to the right.
            SetElementAttribute(kSecondButton, "pos", "-110,-35,-31,-9");
        }
    } else if ((flags & kSecondLinkInstead) != 0) {
        SetElementVisible(kSecondLink, true);
        SetElementText(kSecondLink, m_args.secondText);
    }
    if ((flags & kShowCheckedOption) != 0) {
        // The option is shown already checked.
        SetElementVisible(kOptionId, true);
        SetElementCheck(kOptionId, true);
    }
}

// Maps a clicked element to its result; unknown ids give 0.
int32_t KNewMsgbox::ResultOfElement(int id) const {
    switch (id) {
        case kFirstButton:
            return kResultFirstButton;
        case kSecondButton:
            return kResultSecondButton;
        case kFirstLink:
            return kResultFirstLink;
        case kSecondLink:
            return kResultSecondLink;
        case kCloseButton:
            return kResultCloseButton;
        default:
            return 0;
    }
}

// Enter answers as the first visible element in the order first button, second button, first link,
// second link. With only the second link shown it returns kResultSecondLink; with none visible it
// answers like the close button.
int32_t KNewMsgbox::ResultOfEnter() {
    for (int id : {kFirstButton, kSecondButton, kFirstLink, kSecondLink}) {
        const ui::CBkWindow* element = FindElementById(id);
        if (element != nullptr && element->IsVisible()) {
            return ResultOfElement(id);
        }
    }
    return kResultCloseButton;
}

}  // namespace zeph::screens
