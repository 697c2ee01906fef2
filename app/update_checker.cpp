/*
 * Runs the installer's self-update check and starts the newer build. CheckForUpdate goes through
 * the stages in order: the switch file beside the installer, the update document fetched over
 * HTTP, the random roll-out gate, then either the build remembered in the registry memo or a fresh
 * download, checked by MD5 either way. Each path through the check stores one UpdateOutcome and
 * passes it to the reporter. LaunchUpdate relies on the MD5 and target path that a successful
 * FetchAndParse stored. Each public method holds m_lock for its whole run.
 */
#include "app/update_checker.h"

#include <cstdlib>

#include "app/command_line.h"
#include "app/report_hooks.h"
#include "base/format.h"
#include "base/ini.h"
#include "launch/md5_check.h"
#include "launch/process_start.h"
#include "net/downloader.h"
#include "net/endpoints.h"
#include "net/http_request.h"
#include "platform/machine/clock.h"
#include "platform/machine/files.h"
#include "platform/machine/registry.h"
#include "platform/machine/system_info.h"
#include "platform/processes/process.h"
#include "rules/variables.h"

namespace zeph {
namespace {

using platform::WinError;

// Buffer sizes of the document's keys.
constexpr size_t kUrlChars = 1024;
constexpr size_t kPathChars = 260;
// Time limit of the newer build's download.
constexpr int kDownloadSeconds = 300;

// Keeps the text up to and including the last backslash, e.g. "C:\app\setup.exe" gives "C:\app\";
// with no backslash it gives an empty string, so the switch file is then looked up by its bare
// name.
std::u16string FolderOf(const std::u16string& path) {
    const size_t slash = path.find_last_of(u'\\');
    return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash + 1);
}

// Path variables are expanded where a path has them; a path without one
// stays as it is.
std::u16string Expanded(std::u16string path) {
    ExpandPathVariables(path);
    return path;
}

// Returns nullopt only when the file cannot be read; any bytes that were read are handed to
// ParseBytes, which decodes them with the ANSI code page as fallback.
std::optional<IniDocument> LoadIni(const std::u16string& path) {
    std::string bytes;
    if (platform::ReadWholeFile(path, bytes) != WinError::Success) {
        return std::nullopt;
    }
    return IniDocument::ParseBytes(bytes, platform::GetAnsiCodePage());
}

}  // namespace

// Splits at the last dot, so "a.b.exe" gives "a.b.bak.exe" and ".exe" gives ".bak.exe".
std::u16string BackupFileName(const std::u16string& fileName) {
    const size_t dot = fileName.find_last_of(u'.');
    if (dot == std::u16string::npos) {
        return fileName + u".bak";
    }
    return fileName.substr(0, dot) + u".bak" + fileName.substr(dot);
}

UpdateDocumentError ReadUpdateDocument(std::string_view bytes, unsigned ansiCodePage,
                                       UpdateDocument& document) {
    const IniDocument doc = IniDocument::ParseBytes(bytes, ansiCodePage);
    const std::u16string_view section = u"UiExe";
    document.url = doc.GetString(section, u"url", u"", kUrlChars);
    document.md5 = doc.GetString(section, u"md5", u"", kPathChars);
    document.dir = doc.GetString(section, u"dir", u"", kPathChars);
    // Keys are checked in the order url, md5, dir, so a document that lacks all three reports
    // UrlMissing.
    if (document.url.empty()) {
        return UpdateDocumentError::UrlMissing;
    }
    if (document.md5.empty()) {
        return UpdateDocumentError::Md5Missing;
    }
    if (document.dir.empty()) {
        return UpdateDocumentError::DirMissing;
    }
    // Read only once the three keys are present; the default 0 means the roll-out gate in
    // CheckForUpdate never passes.
    document.probability = doc.GetInt(section, u"probability", 0);
    return UpdateDocumentError::None;
}

UpdateChecker& UpdateChecker::Instance() {
    // Built on the first call, thread-safely by the rules for function-local statics, for the
    // running module's path.
    static UpdateChecker checker(platform::GetModuleFileName(), SendUpdateReport);
    return checker;
}

UpdateChecker::UpdateChecker(std::u16string exePath, Reporter reporter)
    : m_exePath(std::move(exePath)), m_reporter(std::move(reporter)) {
    // Seeds std::rand for the roll-out gate; through Instance this happens once per process.
    std::srand(static_cast<unsigned>(platform::UnixTime()));
}

bool UpdateChecker::SwitchAllowsCheck() const {
    const auto ini = LoadIni(FolderOf(m_exePath) + u"jcqgxkg.ini");
    // A missing file lets the check run.
    return !ini || ini->GetInt(u"updatecheck", u"switch", 1) == 1;
}

bool UpdateChecker::FetchAndParse(UpdateDocumentError& error) {
    error = UpdateDocumentError::None;
    m_registryValue = kUpdateMemoValue;
    std::string body;
    // A transport failure or an empty body returns false with error still None, which
    // CheckForUpdate reports as NoDocument with code 0.
    if (net::HttpGet(net::UpdateDocumentUrl(), body) != 0 || body.empty()) {
        return false;
    }
    m_localIni = platform::GetTempPath() + u"jcqgx.ini";
    {
        platform::File file;
        if (platform::File::Open(m_localIni, platform::FileAccess::Write, platform::FileShare::Read,
                                 platform::Disposition::CreateAlways, file) == WinError::Success) {
            file.Write(body.data(), body.size());
        }
    }
    std::string bytes;
    // A failed read leaves bytes empty, so the document is then refused as UrlMissing.
    if (platform::ReadWholeFile(m_localIni, bytes) != WinError::Success) {
        bytes.clear();
    }
    platform::DeleteFile(m_localIni);
    UpdateDocument document;
    error = ReadUpdateDocument(bytes, platform::GetAnsiCodePage(), document);
    if (error != UpdateDocumentError::None) {
        return false;
    }
    m_probability = document.probability;
    m_url = document.url;
    m_md5 = document.md5;
    std::u16string target = Expanded(document.dir);
    if (target.empty() || target.back() != u'\\') {
        target.push_back(u'\\');
    }
    m_targetPath = target + BackupFileName(FileNameOf(m_exePath));
    return true;
}

bool UpdateChecker::CheckForUpdate() {
    std::lock_guard guard(m_lock);
    UpdateOutcome outcome;
    bool ready = false;
    // Each stage can return early from this immediately invoked lambda while status names the
    // stage that failed; the outcome is stored and reported after it on every path.
    [&] {
        outcome.status = UpdateStatus::SwitchedOff;
        if (!SwitchAllowsCheck()) {
            return;
        }
        outcome.status = UpdateStatus::NoDocument;
        UpdateDocumentError error = UpdateDocumentError::None;
        const bool parsed = FetchAndParse(error);
        outcome.code = static_cast<int32_t>(error);
        if (!parsed) {
            return;
        }
        // The probability is in 1/10000: with 2500 the draws 0 to 2499 pass; 0 never passes and
        // 10000 or more always does.
        if (std::rand() % 10000 >= m_probability) {
            outcome.status = UpdateStatus::NotSelected;
            return;
        }
        outcome.status = UpdateStatus::DownloadFailed;
        platform::RegKey memo;
        // A memo path whose file still has the document's MD5 skips the download, even when that
        // path differs from the target path.
        if (platform::RegKey::Open(platform::Hive::ClassesRoot, kUpdateMemoKey,
                                   platform::RegAccess::Read, platform::RegView::Default,
                                   memo) == WinError::Success) {
            const auto remembered = memo.ReadString(m_registryValue);
            if (remembered && CheckFileMd5(*remembered, m_md5)) {
                ready = true;
                outcome.status = UpdateStatus::Ready;
                return;
            }
        }
        const std::u16string target = Expanded(m_targetPath);
        // The download starts with no older file at the target.
        platform::DeleteFile(target);
        int aux = 0;
        const net::DownloadCode code =
            net::DownloadUrlToFile(m_url, target, aux, nullptr, kDownloadSeconds);
        // From here code and auxCode describe the download, replacing the document error, which is
        // None at this point.
        outcome.code = net::ToInt(code);
        outcome.auxCode = aux;
        if (code != net::DownloadCode::Ok) {
            return;
        }
        outcome.status = UpdateStatus::WrongMd5;
        if (target.empty() || !CheckFileMd5(target, m_md5)) {
            return;
        }
        platform::RegKey key;
        // The memo is written only after the MD5 matched; if the key cannot be created the build
        // is still reported ready.
        if (platform::RegKey::Create(platform::Hive::ClassesRoot, kUpdateMemoKey,
                                     platform::RegView::Default, key) == WinError::Success) {
            key.SetString(m_registryValue, target);
        }
        ready = true;
        outcome.status = UpdateStatus::Ready;
    }();
    m_lastOutcome = outcome;
    if (m_reporter) {
        m_reporter(outcome);
    }
    return ready;
}

bool UpdateChecker::LaunchUpdate(const std::u16string& commandLine) {
    std::lock_guard guard(m_lock);
    // Empty until a FetchAndParse succeeded, and then this returns false.
    const std::u16string target = Expanded(m_targetPath);
    if (target.empty() || !platform::FileExists(target)) {
        return false;
    }
    // Proven again right before the start: a verified memo says nothing of
    // the file at the target path, and the file may have been replaced
    // since the check.
    if (!CheckFileMd5(target, m_md5)) {
        return false;
    }
    // The newer build runs with this process's command line plus "-update:0". kWaitForever blocks
    // until it ends while m_lock is held, so TargetPath and LastOutcome calls on other threads
    // wait as well.
    return StartProcess(0, target, FormatW(u"%s -update:0", commandLine.c_str()), kWaitForever);
}

std::u16string UpdateChecker::TargetPath() const {
    std::lock_guard guard(m_lock);
    return m_targetPath;
}

UpdateOutcome UpdateChecker::LastOutcome() const {
    std::lock_guard guard(m_lock);
    return m_lastOutcome;
}

}  // namespace zeph
