/*
 * Checks a typed install folder and lays out the path page's answer. CheckFolder returns the first
 * failing check. ShowFolderError takes that result as an integer, enables the install button only
 * for Ok, shows the matching error element, and centres it with the restore link between the
 * licence and toggle elements. CustomArea grows or shrinks the window by the area's height, and
 * FolderFromBrowser turns a browsed folder into the install folder.
 */
#include "screens/install_path.h"

#include "base/format.h"
#include "platform/machine/drives.h"
#include "platform/machine/files.h"
#include "platform/windows/window.h"
#include "screens/element_state.h"
#include "ui/bk_font.h"

namespace zeph::screens {
namespace {

constexpr std::u16string_view kBadCharacters = u"/:*?\"<>|";
// The drive part, as in C:\.
constexpr std::size_t kDriveChars = 3;
// The error row of the page and the restore link's width.
constexpr int kErrorTop = 72;
constexpr int kErrorBottom = 88;
constexpr int kRestoreWidth = 70;

// An element's rectangle in its container's coordinates.
platform::Rect InParent(ui::CBkWindow& element) {
    platform::Rect r = element.GetRect();
    if (ui::CBkWindow* parent = element.Parent()) {
        r = r.Offset(-parent->GetRect().left, -parent->GetRect().top);
    }
    return r;
}

}  // namespace

FolderCheck CheckFolder(std::u16string_view text) {
    if (text.size() < kDriveChars) {
        return FolderCheck::Unusable;
    }
    // Only a folder whose attributes are exactly read-only is refused; a path that does not exist
    // yet has no attributes and passes.
    if (const auto attributes = platform::GetFileAttributes(text);
        attributes && *attributes == platform::kFileAttributeReadOnly) {
        return FolderCheck::Unusable;
    }
    const std::u16string_view root = text.substr(0, kDriveChars);
    if (platform::GetDriveType(root) != platform::DriveType::Fixed) {
        return FolderCheck::NotFixedDisk;
    }
    // Searched after the drive part, so the colon of C: is allowed; backslashes are not on the
    // list.
    if (text.substr(kDriveChars).find_first_of(kBadCharacters) != std::u16string_view::npos) {
        return FolderCheck::BadCharacter;
    }
    platform::DiskFreeSpace space;
    // Free bytes shifted right by 20 give whole MiB: 1.5 GiB free counts as 1536.
    if (platform::GetDiskFreeSpace(root, space) != platform::WinError::Success ||
        (space.totalFreeBytes >> 20) < kFolderMinFreeMb) {
        return FolderCheck::NoRoom;
    }
    // Checked last, so a long path that also holds a bad character reports BadCharacter.
    if (text.size() > kPathEditLimit) {
        return FolderCheck::TooLong;
    }
    return FolderCheck::Ok;
}

void ShowFolderError(ui::CBkViewImpl& view, int32_t result) {
    if (result < ToInt(FolderCheck::Ok) || result > ToInt(FolderCheck::TooLong)) {
        return;
    }
    // Ok is 0, so only a passing path enables the install button and hides the restore link.
    SetElementEnabled(view, path_ids::kInstallButton, result == 0);
    view.SetElementVisible(path_ids::kRestore, result != 0);
    // The error elements follow each other in result order: result r shows kFirstError + r - 1 and
    // hides the rest.
    for (int r = 1; r <= ToInt(FolderCheck::TooLong); ++r) {
        view.SetElementVisible(path_ids::kFirstError + r - 1, r == result);
    }
    if (result == 0) {
        return;
    }
    ui::CBkWindow* error = view.FindElementById(path_ids::kFirstError + result - 1);
    ui::CBkWindow* licence = view.FindElementById(path_ids::kLicence);
    ui::CBkWindow* toggle = view.FindElementById(path_ids::kToggle);
    const auto font = ui::BkFontPool::Instance().GetFont(0, false);
    // Without these elements or the font, visibility is still set, but the error and the link keep
    // their old places.
    if (error == nullptr || licence == nullptr || toggle == nullptr || !font) {
        return;
    }
    const int w = font->MeasureLine(error->Text()).cx;
    const int left = InParent(*licence).right;
    const int right = InParent(*toggle).left;
    // Centres the error and the link together in the gap: licence right 100, toggle left 400 and
    // text 130 wide give x 150, which puts the error at 150 to 280 and the link at 280 to 350.
    const int x = left + (right - w - left - kRestoreWidth) / 2;
    view.SetElementAttribute(error->Id(), "pos",
                             Format("%d,%d,%d,%d", x, kErrorTop, x + w, kErrorBottom));
    view.SetElementAttribute(
        path_ids::kRestore, "pos",
        Format("%d,%d,%d,%d", x + w, kErrorTop, x + w + kRestoreWidth, kErrorBottom));
}

bool CustomArea::Expand(platform::WindowHandle hwnd, ui::CBkViewImpl& view) {
    // Returns false without resizing when already expanded, so the height changes once per toggle.
    if (m_expanded) {
        return false;
    }
    m_expanded = true;
    Resize(hwnd, kAreaHeight);
    view.SetElementAttribute(path_ids::kArrow, "skin", "expand_arrow_up");
    return true;
}

bool CustomArea::Collapse(platform::WindowHandle hwnd, ui::CBkViewImpl& view) {
    if (!m_expanded) {
        return false;
    }
    m_expanded = false;
    Resize(hwnd, -kAreaHeight);
    view.SetElementAttribute(path_ids::kArrow, "skin", "expand_arrow_down");
    return true;
}

// Keeps the position and z-order and does not activate the window; a zero handle changes nothing
// here, though the caller has already flipped the state and the arrow.
void CustomArea::Resize(platform::WindowHandle hwnd, int delta) {
    if (hwnd == 0) {
        return;
    }
    const platform::Rect r = platform::GetWindowRect(hwnd);
    platform::SetWindowPos(
        hwnd, 0, 0, 0, r.Width(), r.Height() + delta,
        platform::SWP_NOMOVE | platform::SWP_NOZORDER | platform::SWP_NOACTIVATE);
}

std::u16string FolderFromBrowser(std::u16string picked) {
    if (picked.empty() || picked.back() != u'\\') {
        picked.push_back(u'\\');
    }
    return picked + u"tarnwell antivirus\\";
}

}  // namespace zeph::screens
