// Unpacks a 7z archive held in memory (the packet's entry 0) with
// libarchive, reading straight from the caller's buffer. In file mode items
// are written under an output folder as they come; in memory mode they are
// collected first and written by ExtractMemoryFiles.
//
// Item names are checked before anything is written: a name that is
// absolute, names a drive, or climbs with ".." (with "\" and "/" both
// counted as separators) is skipped and logged, and the other items go on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine/files.h"

namespace zeph {

// HRESULT values of the callbacks.
inline constexpr int32_t kSOk = 0;
inline constexpr int32_t kEFail = static_cast<int32_t>(0x80004005);

class I7zExtract {
  public:
    virtual ~I7zExtract() = default;
    // File mode: 0 once the archive opened (errors of single items do not
    // change it), else a non-zero libarchive code; E_FAIL when a file could
    // not be written (a full disk), which ends the extraction and removes
    // that file.
    virtual int32_t Extract(const void* data, size_t length, const std::u16string& folder) = 0;
    // Memory mode: the same result, items kept in memory.
    virtual int32_t ExtractToMemory(const void* data, size_t length) = 0;
    // Writes what memory mode collected under `folder`: 0, or E_FAIL when a
    // file could not be written (that file is removed, the others written).
    virtual int32_t ExtractMemoryFiles(const std::u16string& folder) = 0;
};

// How the archive reader hands over items.
class I7zExtractCallBack {
  public:
    virtual ~I7zExtractCallBack() = default;
    // An item begins; `name` is its path inside the archive.
    virtual int32_t OnNewFile(const std::u16string& name) = 0;
    // The next bytes of the current item.
    virtual int32_t OnData(const void* data, size_t size) = 0;
};

// True when an item name stays inside the output folder: not empty, not
// absolute, no drive or stream colon, no ".." (or other all-dots)
// component.
bool IsSafeItemName(std::u16string_view name);

class C7zExtractImpl : public I7zExtract, public I7zExtractCallBack {
  public:
    enum class Mode : uint8_t { Files = 0, Memory = 1 };

    // Chunks of one file, in arrival order.
    using Chunks = std::vector<std::string>;
    // Item folder ("." at the top) -> file name -> data.
    using MemoryStore = std::map<std::u16string, std::map<std::u16string, Chunks>>;

    C7zExtractImpl() = default;
    ~C7zExtractImpl() override;
    C7zExtractImpl(const C7zExtractImpl&) = delete;
    C7zExtractImpl& operator=(const C7zExtractImpl&) = delete;

    int32_t Extract(const void* data, size_t length, const std::u16string& folder) override;
    int32_t ExtractToMemory(const void* data, size_t length) override;
    int32_t ExtractMemoryFiles(const std::u16string& folder) override;

    int32_t OnNewFile(const std::u16string& name) override;
    int32_t OnData(const void* data, size_t size) override;

    const MemoryStore& Store() const { return m_store; }

  private:
    int32_t ReadArchive(const void* data, size_t length);
    // A folder item: created in file mode, implied by the files in memory mode.
    void OnFolder(const std::u16string& name);
    // Closes the output file; a ".sys" file is copied into the drivers folder.
    void CloseOutputFile();
    void FileMemoryItem();
    // After a failed write: closes and deletes the output file, and logs why.
    void DiscardOutputFile();

    std::u16string m_folder;  // ends in a backslash in file mode
    std::u16string m_currentName;
    std::u16string m_currentPath;  // file mode: where the current item goes
    std::u16string m_writtenPath;  // ... and where its data went ("0" when busy)
    bool m_currentSkipped = false;
    Mode m_mode = Mode::Files;
    platform::File m_file;
    platform::WinError m_writeError =
        platform::WinError::Success;  // file mode: the first failed write
    Chunks m_buffer;
    MemoryStore m_store;
};

// A file that is in use cannot be replaced, but can usually be moved aside:
// moves the existing file to "<path>_d_<ticks>" (deleted at the next restart)
// and creates the file again; failing that, creates "<path>0", which
// replaces the file at the next restart. `out` is the file to write into and
// `written` (may be null) its name; false when neither could be created.
bool BusyFileRename(const std::u16string& path, platform::File& out,
                    std::u16string* written = nullptr);

// "<system folder>\drivers\", where ".sys" items are copied.
const std::u16string& DriversFolder();

}  // namespace zeph
