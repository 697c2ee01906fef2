// The custom-install area of the main window's start page: the checks that
// decide whether a folder may take the install, the error line they show,
// and the area's toggle. The window owns the elements and the path edit;
// these work on its view. UI thread only, except CheckFolder (any thread).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/windows/message.h"
#include "ui/bk_view.h"

namespace zeph::screens {

// What CheckFolder finds, in the order it tests.
enum class FolderCheck : int32_t {
    Ok = 0,
    Unusable = 1,      // shorter than 3 characters, or an existing read-only file
    NotFixedDisk = 2,  // the drive of the first 3 characters is no fixed disk
    BadCharacter = 3,  // one of / : * ? " < > | after the drive
    NoRoom = 4,        // less than 1024 MiB free, or the free space cannot be read
    TooLong = 5,       // 151 characters or more
};

constexpr int32_t ToInt(FolderCheck check) {
    return static_cast<int32_t>(check);
}

// The longest folder text the edit takes and the checks accept.
inline constexpr std::size_t kPathEditLimit = 150;
// What the window reads of the edit.
inline constexpr std::size_t kPathReadLimit = 260;
// Free space a folder's drive needs, MiB.
inline constexpr std::uint64_t kFolderMinFreeMb = 1024;

FolderCheck CheckFolder(std::u16string_view text);

// The element ids of the area (layout 11001, inside page 100).
namespace path_ids {
inline constexpr int kInstallButton = 101;
inline constexpr int kToggle = 102;
inline constexpr int kBrowse = 104;
inline constexpr int kPathEdit = 106;
inline constexpr int kArrow = 107;
inline constexpr int kRestore = 150;
inline constexpr int kFirstError = 151;  // 151 to 155: results 1 to 5
inline constexpr int kLicence = 160;
}  // namespace path_ids

// Shows the error line of `result` (0 hides it) and enables the install
// button only for 0; results outside 0 to 5 are ignored. The line sits on
// the row y 72 to 88 of the page, centred between the licence link and the
// toggle, with the restore link right after it.
void ShowFolderError(ui::CBkViewImpl& view, int32_t result);

// The area's state; the window grows by kAreaHeight while it is expanded.
class CustomArea {
  public:
    static constexpr int kAreaHeight = 50;

    bool Expanded() const { return m_expanded; }
    // Each returns whether something changed (expanding an expanded area
    // does nothing).
    bool Expand(platform::WindowHandle hwnd, ui::CBkViewImpl& view);
    bool Collapse(platform::WindowHandle hwnd, ui::CBkViewImpl& view);

  private:
    void Resize(platform::WindowHandle hwnd, int delta);
    bool m_expanded = false;
};

// The folder text for a folder picked in the browser: a backslash when it
// has none, then "tarnwell antivirus\".
std::u16string FolderFromBrowser(std::u16string picked);

}  // namespace zeph::screens
