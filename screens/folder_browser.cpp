/*
 * Lists drives and sub-folders for the modal folder browser and drives its page. Browse resets the
 * state and runs the dialog, and OnInitDialog opens the drive list. Each row click or Up goes
 * through Open, which reloads the rows from BrowserEntries and returns to the first page. Refresh
 * redraws the eight row elements from m_entries, starting at m_first. Only OK with a folder open
 * sets the result.
 */
#include "screens/folder_browser.h"

#include <algorithm>

#include "base/strings.h"
#include "platform/machine/drives.h"
#include "platform/machine/files.h"
#include "screens/element_state.h"

namespace zeph::screens {
namespace {

std::u16string DriveLabel(const std::u16string& root) {
    const std::u16string letter = root.substr(0, 2);
    switch (platform::GetDriveType(root)) {
        case platform::DriveType::Fixed:
            return U16("本地磁盘 (") + letter + u")";
        case platform::DriveType::Removable:
            return U16("可移动磁盘 (") + letter + u")";
        case platform::DriveType::Remote:
            return U16("网络驱动器 (") + letter + u")";
        case platform::DriveType::CdRom:
            return U16("光盘驱动器 (") + letter + u")";
        default:
            return U16("磁盘 (") + letter + u")";
    }
}

// Folds ASCII letters only; other characters compare by their code unit.
std::u16string Lower(std::u16string text) {
    for (char16_t& c : text) {
        if (c >= u'A' && c <= u'Z') {
            c = static_cast<char16_t>(c - u'A' + u'a');
        }
    }
    return text;
}

}  // namespace

std::vector<BrowserEntry> BrowserEntries(const std::u16string& folder) {
    std::vector<BrowserEntry> entries;
    if (folder.empty()) {
        // The drives keep the order GetLogicalDriveStrings gives; only folder rows are sorted.
        for (const std::u16string& root : platform::GetLogicalDriveStrings()) {
            if (platform::DirectoryExists(root)) {
                entries.push_back({DriveLabel(root), root, true});
            }
        }
        return entries;
    }
    std::vector<platform::FolderItem> items;
    if (platform::ListFolder(folder, items) != platform::WinError::Success) {
        return entries;
    }
    const std::u16string base = folder.back() == u'\\' ? folder : folder + u"\\";
    for (const auto& item : items) {
        if ((item.attributes & platform::kFileAttributeDirectory) != 0 &&
            (item.attributes & platform::kFileAttributeHidden) == 0) {
            entries.push_back({item.name, base + item.name, false});
        }
    }
    // std::sort is not stable, so names that differ only in case may come in either order.
    std::sort(entries.begin(), entries.end(), [](const BrowserEntry& a, const BrowserEntry& b) {
        return Lower(a.name) < Lower(b.name);
    });
    return entries;
}

std::u16string ParentFolder(const std::u16string& folder) {
    std::u16string trimmed = folder;
    while (trimmed.size() > 3 && trimmed.back() == u'\\') {
        trimmed.pop_back();
    }
    // A drive root, or any text as short, goes up to the drive list.
    if (trimmed.size() <= 3) {
        return {};
    }
    const size_t slash = trimmed.find_last_of(u'\\');
    if (slash == std::u16string::npos) {
        return {};
    }
    // Keep the root's backslash ("C:\").
    return trimmed.substr(0, slash < 3 ? 3 : slash);
}

std::optional<std::u16string> FolderBrowser::Browse(platform::WindowHandle owner) {
    // Cleared before each run, so a reused browser does not return an earlier choice.
    m_taken.reset();
    m_folder.clear();
    m_first = 0;
    DoModal(owner);
    return m_taken;
}

bool FolderBrowser::OnInitDialog() {
    Open(u"");
    return true;
}

void FolderBrowser::Open(std::u16string folder) {
    m_folder = std::move(folder);
    m_entries = BrowserEntries(m_folder);
    m_first = 0;
    Refresh();
}

void FolderBrowser::Refresh() {
    SetElementText(kPathLine, m_folder.empty() ? U16("此电脑") : m_folder);
    for (int row = 0; row < kRows; ++row) {
        // Example: 20 entries at m_first 16 show entries 16 to 19, hide the last four row elements
        // and disable page down, since 24 is not below 20.
        const size_t index = m_first + static_cast<size_t>(row);
        const bool shown = index < m_entries.size();
        SetElementVisible(kFirstRow + row, shown);
        if (shown) {
            SetElementText(kFirstRowName + row, m_entries[index].name);
            SetElementAttribute(kFirstRowIcon + row, "skin",
                                m_entries[index].drive ? "drive_ico" : "folder_ico");
        }
    }
    // The empty note shows only inside a folder with no visible sub-folders, never on the drive
    // list.
    SetElementVisible(kEmptyNote, !m_folder.empty() && m_entries.empty());
    // At the drive list Up and OK are disabled, since there is no folder to go up from or to take.
    SetElementEnabled(View(), kUp, !m_folder.empty());
    SetElementEnabled(View(), kOk, !m_folder.empty());
    SetElementEnabled(View(), kPageUp, m_first > 0);
    SetElementEnabled(View(), kPageDown, m_first + kRows < m_entries.size());
}

void FolderBrowser::OnElementNotify(const ui::ElementNotify& notify) {
    if (notify.code != ui::kNotifyCommand) {
        return;
    }
    const int id = static_cast<int>(notify.itemId);
    if (id >= kFirstRow && id < kFirstRow + kRows) {
        // A click on a hidden row past the end of the list is ignored.
        const size_t index = m_first + static_cast<size_t>(id - kFirstRow);
        if (index < m_entries.size()) {
            Open(m_entries[index].path);
        }
        return;
    }
    switch (id) {
        case kUp:
            if (!m_folder.empty()) {
                Open(ParentFolder(m_folder));
            }
            break;
        case kPageUp:
            // Stops at the first row rather than wrapping around.
            m_first = m_first >= kRows ? m_first - kRows : 0;
            Refresh();
            break;
        case kPageDown:
            if (m_first + kRows < m_entries.size()) {
                m_first += kRows;
                Refresh();
            }
            break;
        case kOk:
        // The engine's OK id is handled like the button and also needs an open folder, so at the
        // drive list neither one ends the dialog.
        case ui::kIdOk:
            if (!m_folder.empty()) {
                m_taken = m_folder;
                EndDialog(ui::kIdOk);
            }
            break;
        case kCancel:
        case kClose:
        case ui::kIdCancel:
            // Leaves m_taken empty, so Browse returns nothing.
            EndDialog(ui::kIdCancel);
            break;
        default:
            break;
    }
}

}  // namespace zeph::screens
