/*
 * Install builds a complete report record and records the byte offsets of the values that only a
 * crash can supply. OnCrash then only patches those offsets, recomputes the CRC, writes the bytes
 * into a private folder and runs a poster command line that was built in advance. The single
 * manager comes from GetDumpMgr. SetChannel may be called at any time, because the handler reads
 * the channel from atomics. m_mutex guards Install, Facts, RecordPath, CrashRecord and the
 * destructor, but the handler never takes it; it coordinates threads through m_crashOwner and
 * m_reportedThread instead.
 */
#include "report/dump_mgr.h"

#include <filesystem>

#include "base/crc32.h"
#include "base/strings.h"
#include "net/endpoints.h"
#include "platform/machine/paths.h"
#include "platform/machine/system_info.h"
#include "platform/processes/crash_signal.h"
#include "platform/processes/process.h"
#include "report/crash_poster.h"
#include "report/install_report.h"
#include "report/report_blocks.h"
#include "report/report_context.h"
#include "rules/environment_probes.h"
#include "rules/machine_identity.h"

#ifndef ZEPH_FILE_VERSION
// Used only when the build defines no version; it becomes both the module and the process version
// in the facts.
#define ZEPH_FILE_VERSION "0.0.0.0"
#endif

namespace zeph {
namespace {

// The Linux link to the running executable, so by default the poster is this same program started
// again with the poster switch.
constexpr char kSelfExecutable[] = "/proc/self/exe";

// Splits on both separators because the module path may come in Windows or host form; a path with
// neither yields the whole text.
std::u16string FileNamePart(std::u16string_view path) {
    const size_t slash = path.find_last_of(u"\\/");
    return std::u16string(slash == std::u16string_view::npos ? path : path.substr(slash + 1));
}

// Writes value little-endian into four existing bytes; offset + 4 must lie inside the record, as
// nothing here checks it.
void PutI32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[offset + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
    }
}

// Prefers the platform's temporary folder converted to a host path, and falls back to the standard
// library's when the conversion fails or the result is not an existing directory.
std::string TempFolder() {
    if (auto host = platform::ToHostPath(platform::GetTempPath())) {
        std::error_code error;
        if (std::filesystem::is_directory(*host, error)) {
            return *host;
        }
    }
    return std::filesystem::temp_directory_path().string();
}

}  // namespace

// A function-local static, built on the first call and destroyed at exit, which runs the
// destructor below.
KDumpMgr& GetDumpMgr() {
    static KDumpMgr manager;
    return manager;
}

KDumpMgr::~KDumpMgr() {
    std::lock_guard lock(m_mutex);
    if (m_installed) {
        platform::RemoveCrashHandler();
        m_installed = false;
    }
    if (!m_recordFolder.empty()) {
        std::error_code ignored;
        std::filesystem::remove(m_recordFolder, ignored);  // only when empty
    }
}

bool KDumpMgr::Install() {
    return Install(Options{});
}

bool KDumpMgr::Install(const Options& options) {
    std::lock_guard lock(m_mutex);
    // A second call returns false without touching the prepared state. An earlier call that failed
    // left m_installed false, so a new call prepares everything again.
    if (m_installed) {
        return false;
    }

    // The facts, gathered once while the process is still sound.
    const std::u16string self = platform::GetModuleFileName();
    m_facts.moduleName = FileNamePart(self);
    m_facts.moduleVersion = U16(ZEPH_FILE_VERSION);
    // The crash manager is linked into the executable: the same file.
    m_facts.processName = m_facts.moduleName;
    m_facts.processVersion = m_facts.moduleVersion;
    const auto context = ReportContext::Instance().Values();
    m_facts.idex = ReportContext::Instance().Idex();
    m_facts.did = context.did.empty() ? GetDeviceId() : context.did;
    m_facts.osKind = OsKind();
    m_facts.wow64 = GetSystemInformation().is64BitSystem ? 1 : 0;

    // The record, with the crash-time values still zero.
    KPublicBlock publicBlock;
    // Zero placeholders and a zero client time reserve the space that Patch overwrites later; the
    // record's length is fixed here.
    publicBlock.FillPublicBlock(u"0", u"0", u"0", m_facts.idex, 0);
    KDumpBlock dumpBlock;
    KDumpBlock::Offsets offsets;
    dumpBlock.Fill(m_facts, &offsets);
    auto record = BuildRecordBytes(publicBlock, dumpBlock);
    if (!record) {
        return false;
    }
    m_record = std::move(*record);
    // Offsets are absolute within the record. The dump block follows the header and the public
    // block, so with the 10-byte header and, say, a 40-byte public block, a cid at offset 3 of the
    // dump block lands at byte 53.
    m_clientTimeOffset = kRecordHeaderBytes + kPublicBlockClientTimeOffset;
    const size_t dumpStart = kRecordHeaderBytes + publicBlock.Output().size();
    m_cidOffset = dumpStart + offsets.cid;
    m_tidOffset = dumpStart + offsets.tid;
    m_codeOffset = dumpStart + offsets.exceptionCode;
    m_addressOffset = dumpStart + offsets.exceptionAddress;
    m_uptimeOffset = dumpStart + offsets.uptimeSeconds;
    // Taken now, outside the handler; added to the monotonic milliseconds at the crash, it gives
    // the time since system start.
    m_tickOffset = platform::TickOffsetFromMonotonic();

    // A folder of our own: in a shared temporary folder a predictable name
    // could be taken beforehand, or be a link to a file of someone else's.
    const std::string parent = options.recordFolder.empty() ? TempFolder() : options.recordFolder;
    // An empty result means no folder could be made, and Install then fails before any handler is
    // installed.
    m_recordFolder = platform::MakePrivateFolder(parent, kCrashFolderPrefix);
    if (m_recordFolder.empty()) {
        return false;
    }
    // The process id in the name supplies the digits that RunCrashRecordPoster demands between the
    // file prefix and suffix.
    m_recordPath =
        (std::filesystem::path(m_recordFolder) /
         (kCrashFilePrefix + std::to_string(platform::GetCurrentProcessId()) + kCrashFileSuffix))
            .string();
    m_posterProgram = options.posterProgram.empty() ? kSelfExecutable : options.posterProgram;
    const std::u16string url = options.url.empty() ? net::TelemetryUrl() : options.url;
    // The order is the one the poster expects: program, switch, record file, URL. m_posterArgv
    // holds c_str pointers into these strings, so m_posterArgs must not change afterwards; the
    // list ends with a null pointer, as an exec-style argument list needs.
    m_posterArgs = {m_posterProgram, kPostCrashRecordSwitch, m_recordPath, U8(url)};
    m_posterArgv.clear();
    for (const auto& arg : m_posterArgs) {
        m_posterArgv.push_back(arg.c_str());
    }
    m_posterArgv.push_back(nullptr);
    m_posterTimeoutMs = options.posterTimeoutMs;

    // Installed last, once every field that OnCrash reads is ready.
    if (!platform::InstallCrashHandler(&KDumpMgr::OnCrash, this)) {
        return false;
    }
    m_installed = true;
    return true;
}

bool KDumpMgr::IsInstalled() const {
    std::lock_guard lock(m_mutex);
    return m_installed;
}

// Atomic stores only, so this never blocks the handler and is never blocked by it.
void KDumpMgr::SetChannel(int32_t cid, int32_t tid) {
    m_cid.store(cid);
    m_tid.store(tid);
}

// Copies the facts under the lock and overlays the current channel, which m_facts itself never
// holds.
ZEdozureRare::KDumpInfoReport KDumpMgr::Facts() const {
    std::lock_guard lock(m_mutex);
    ZEdozureRare::KDumpInfoReport facts = m_facts;
    facts.cid = m_cid.load();
    facts.tid = m_tid.load();
    return facts;
}

std::string KDumpMgr::RecordPath() const {
    std::lock_guard lock(m_mutex);
    return m_recordPath;
}

std::vector<uint8_t> KDumpMgr::CrashRecord(const platform::CrashEvent& event, uint32_t clientTime,
                                           uint32_t uptimeSeconds) {
    std::lock_guard lock(m_mutex);
    if (m_record.empty()) {
        return {};
    }
    // Patches m_record in place exactly as the handler would, then returns a copy; the prepared
    // bytes keep these values until the next patch. An empty record means Install never got as far
    // as building it.
    Patch(event, clientTime, uptimeSeconds);
    return m_record;
}

// Signal-safe: writes into the prepared bytes only.
void KDumpMgr::Patch(const platform::CrashEvent& event, uint32_t clientTime,
                     uint32_t uptimeSeconds) {
    PutI32(m_record, m_clientTimeOffset, clientTime);
    PutI32(m_record, m_cidOffset, static_cast<uint32_t>(m_cid.load()));
    PutI32(m_record, m_tidOffset, static_cast<uint32_t>(m_tid.load()));
    PutI32(m_record, m_codeOffset, event.exceptionCode);
    PutI32(m_record, m_addressOffset, static_cast<uint32_t>(event.exceptionAddress));
    PutI32(m_record, m_uptimeOffset, uptimeSeconds);
    // The CRC covers every byte after the header, so it is recomputed after all six values are
    // written and stored last, in header bytes 6 to 9.
    const uint32_t crc =
        Crc32(m_record.data() + kRecordHeaderBytes, m_record.size() - kRecordHeaderBytes);
    PutI32(m_record, 6, crc);
}

void KDumpMgr::OnCrash(const platform::CrashEvent& event, void* context) {
    auto* self = static_cast<KDumpMgr*>(context);
    namespace safe = platform::signal_safe;
    const int me = safe::ThreadId();
    if (self->m_reportedThread.load() == me) {
        return;  // this thread's crash is reported (a previous handler aborting, say)
    }
    int expected = 0;
    // On failure compare_exchange_strong loads the current owner into expected. If that owner is
    // this thread, the crash happened inside the handler. Any other owner means another thread is
    // reporting, so this thread waits in 1 ms steps and tries again from 0.
    while (!self->m_crashOwner.compare_exchange_strong(expected, me)) {
        if (expected == me) {
            return;  // a crash inside this handler: no second report
        }
        expected = 0;
        safe::SleepMs(1);
    }
    // Milliseconds since system start, sent as whole seconds: 125400 ms is sent as 125.
    const uint64_t ticks = safe::MonotonicMs() + static_cast<uint64_t>(self->m_tickOffset);
    self->Patch(event, static_cast<uint32_t>(safe::UnixTime()),
                static_cast<uint32_t>(ticks / 1000));
    // The poster runs only when the file was written; either way the handler returns and the
    // previous action follows.
    if (safe::WriteNewFile(self->m_recordPath.c_str(), self->m_record.data(),
                           self->m_record.size())) {
        safe::RunAndWait(self->m_posterProgram.c_str(), self->m_posterArgv.data(),
                         self->m_posterTimeoutMs);
    }
    // Set before the owner is released, so a signal this thread raises again while the previous
    // action runs counts as the same crash.
    self->m_reportedThread.store(me);
    self->m_crashOwner.store(0);
}

}  // namespace zeph
