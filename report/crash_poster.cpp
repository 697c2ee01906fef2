#include "report/crash_poster.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/strings.h"
#include "platform/machine/system_info.h"
#include "platform/processes/crash_signal.h"
#include "report/record_decoder.h"
#include "report/reply_envelope.h"
#include "report/serialize.h"
#include "report/transport.h"

namespace zeph {
namespace {

bool AllDigits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The switch runs with the installer's rights and its path comes from the
// command line: only a file where and as the crash handler leaves one is
// touched.
bool IsCrashRecordFile(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    const std::string folder = path.parent_path().filename().string();
    const std::string_view prefix = kCrashFilePrefix;
    const std::string_view suffix = kCrashFileSuffix;
    if (name.size() <= prefix.size() + suffix.size() || name.rfind(prefix, 0) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0 ||
        !AllDigits(std::string_view(name).substr(prefix.size(),
                                                 name.size() - prefix.size() - suffix.size()))) {
        return false;
    }
    if (folder.size() != std::strlen(kCrashFolderPrefix) + 6 ||
        folder.rfind(kCrashFolderPrefix, 0) != 0) {
        return false;
    }
    return platform::IsPrivateFolder(path.parent_path().string()) &&
           platform::IsOwnRegularFile(path.string());
}

}  // namespace

int RunCrashRecordPoster(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], kPostCrashRecordSwitch) != 0) {
        return -1;
    }
    if (argc != 4) {
        return 2;
    }
    const std::filesystem::path path = std::filesystem::absolute(argv[2]).lexically_normal();
    if (!IsCrashRecordFile(path)) {
        return 2;
    }
    // One byte more than a record may have tells an oversized file.
    std::vector<uint8_t> record(kMaxRecordBytes + 1);
    {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            return 2;
        }
        in.read(reinterpret_cast<char*>(record.data()),
                static_cast<std::streamsize>(record.size()));
        record.resize(static_cast<size_t>(in.gcount()));
    }
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    std::filesystem::remove(path.parent_path(), ignored);  // only when empty

    // Only what the crash path writes: this switch is no general upload.
    if (record.size() > kMaxRecordBytes) {
        return 2;
    }
    const DecodeResult decoded = DecodeRecord(record);
    if (!decoded.Ok() || decoded.record.tableNumber != TableNumber(ReportTable::Crash)) {
        return 2;
    }
    const std::string reply = PostRecordTo(U16(argv[3]), record.data(), record.size());
    return ReadReplyEnvelope(reply, platform::GetAnsiCodePage()).accepted ? 0 : 1;
}

}  // namespace zeph
