// The folder browser of the install path, drawn by the engine over the
// machine profile: the installer works with Windows paths, so the choice is
// made among the profile's drives and their folders rather than the host's
// tree. It opens on the drives; a row opens its folder, "上一级" goes back
// up, the arrows page through eight rows at a time, and "确定" takes the
// folder that is open. UI thread only.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ui/host/dialog_impl.h"

namespace zeph::screens {

// One row of the browser.
struct BrowserEntry {
    std::u16string name;  // as shown
    std::u16string path;  // the folder it opens, Windows form
    bool drive = false;
    bool operator==(const BrowserEntry&) const = default;
};

// The rows for a folder: the drives whose root can be opened when `folder`
// is empty, else its visible sub-folders sorted by name without regard to
// case.
std::vector<BrowserEntry> BrowserEntries(const std::u16string& folder);
// One level up: "C:\a\b" gives "C:\a", "C:\a" gives "C:\", a drive root
// gives "" (the drives).
std::u16string ParentFolder(const std::u16string& folder);

class FolderBrowser : public ui::CBkDialogImpl {
  public:
    static constexpr int kLayout = 11007;
    static constexpr int kRows = 8;

    FolderBrowser() : ui::CBkDialogImpl(kLayout) {}

    // Runs modally over `owner`; the folder taken, or nothing when the user
    // cancelled.
    std::optional<std::u16string> Browse(platform::WindowHandle owner);

    // The folder open now ("" for the drives) and the first row shown.
    const std::u16string& Folder() const { return m_folder; }
    size_t FirstRow() const { return m_first; }

    // Element ids.
    static constexpr int kClose = 100;
    static constexpr int kPathLine = 201;
    static constexpr int kUp = 202;
    static constexpr int kPageUp = 203;
    static constexpr int kPageDown = 204;
    static constexpr int kFirstRow = 300;
    static constexpr int kFirstRowName = 310;
    static constexpr int kFirstRowIcon = 320;
    static constexpr int kEmptyNote = 330;
    static constexpr int kOk = 108;
    static constexpr int kCancel = 110;

  protected:
    bool OnInitDialog() override;
    void OnElementNotify(const ui::ElementNotify& notify) override;

  private:
    void Open(std::u16string folder);
    void Refresh();

    std::u16string m_folder;
    std::vector<BrowserEntry> m_entries;
    size_t m_first = 0;
    std::optional<std::u16string> m_taken;
};

}  // namespace zeph::screens
