// The self-update check at start-up: a switch file beside the installer may
// turn it off; otherwise an INI document on the update server names a newer
// build (URL, MD5, folder) and a roll-out probability. When the random gate
// passes, the newer build is reused from the registry memo or downloaded,
// proven by its MD5, remembered, and started with this process's command
// line plus "-update:0"; this process waits for it and exits.
//
// Every check ends with one update report: the status, the document's
// error or the download's result, and the download's auxiliary code.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace zeph {

enum class UpdateStatus : int32_t {
    Ready = 0,           // a verified newer build is ready
    SwitchedOff = 1,     // the switch file turned the check off
    NoDocument = 2,      // the update document could not be fetched or parsed
    NotSelected = 3,     // the random gate did not pass
    DownloadFailed = 4,  // the newer build could not be downloaded
    WrongMd5 = 5,        // downloaded, but its MD5 differs
};

// Why the update document was refused.
enum class UpdateDocumentError : int32_t {
    None = 0,
    UrlMissing = 354,
    DirMissing = 355,
    Md5Missing = 356,
};

struct UpdateOutcome {
    UpdateStatus status = UpdateStatus::SwitchedOff;
    // The document error, replaced by the download's result once it ran.
    int32_t code = 0;
    // The download's curl result or HTTP status; 0 without a download.
    int32_t auxCode = 0;
    bool operator==(const UpdateOutcome&) const = default;
};

// The update document's section: where the newer build is, its MD5, the
// folder it goes to, and the roll-out probability in 1/10000.
struct UpdateDocument {
    std::u16string url;
    std::u16string md5;
    std::u16string dir;
    int32_t probability = 0;
};

// Reads the document's bytes (an INI text in any of its encodings); the
// error names the first missing key. Any thread.
UpdateDocumentError ReadUpdateDocument(std::string_view bytes, unsigned ansiCodePage,
                                       UpdateDocument& document);

// HKEY_CLASSES_ROOT key and value of the memo of the last verified build.
inline constexpr const char16_t* kUpdateMemoKey =
    u"CLSID\\{79B5BC47-CEA1-4772-B433-7D1B3139F278}\\Implemented Categories\\"
    u"{607568DD-B059-434b-B7E7-38EC51998F8E}";
inline constexpr const char16_t* kUpdateMemoValue = u"UiExePath";

// "setup.exe" -> "setup.bak.exe"; a name without extension gets ".bak".
std::u16string BackupFileName(const std::u16string& fileName);

class UpdateChecker {
  public:
    using Reporter = std::function<void(const UpdateOutcome&)>;

    // The process's checker, for the installer's own file, reporting with
    // the update report.
    static UpdateChecker& Instance();

    // `exePath`: the running installer (Windows form); its folder holds the
    // switch file and its name names the newer build's file.
    UpdateChecker(std::u16string exePath, Reporter reporter);

    // True when a verified newer build is ready at TargetPath().
    bool CheckForUpdate();
    // Starts the newer build hidden with "<commandLine> -update:0" and waits
    // for it to end. Only a file at the target path whose MD5 is the
    // document's is started. True when it was started.
    bool LaunchUpdate(const std::u16string& commandLine);

    std::u16string TargetPath() const;
    UpdateOutcome LastOutcome() const;

  private:
    bool SwitchAllowsCheck() const;
    // Fetches and reads the document; false with `error` set when refused.
    bool FetchAndParse(UpdateDocumentError& error);

    mutable std::mutex m_lock;
    std::u16string m_exePath;
    Reporter m_reporter;
    std::u16string m_registryValue = kUpdateMemoValue;
    std::u16string m_localIni;
    std::u16string m_url;
    std::u16string m_md5;
    std::u16string m_targetPath;
    int32_t m_probability = 0;
    UpdateOutcome m_lastOutcome;
};

}  // namespace zeph
