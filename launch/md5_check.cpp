#include "launch/md5_check.h"

#include <vector>

#include "base/ascii.h"
#include "base/md5.h"
#include "platform/files.h"

namespace zeph {
namespace {

// Large reads: the digest runs at disk speed rather than call overhead.
constexpr size_t kReadBlock = 64 * 1024;

}  // namespace

bool CheckFileMd5(const std::u16string& path, const std::u16string& expectedHex) {
    if (path.empty() || expectedHex.empty()) {
        return false;
    }
    platform::File file;
    if (platform::File::Open(path, platform::FileAccess::Read, platform::FileShare::Read,
                             platform::Disposition::OpenExisting,
                             file) != platform::WinError::Success) {
        return false;
    }
    Md5Hasher hasher;
    std::vector<char> buffer(kReadBlock);
    for (;;) {
        size_t done = 0;
        if (file.Read(buffer.data(), buffer.size(), &done) != platform::WinError::Success) {
            return false;
        }
        if (done == 0) {
            break;
        }
        hasher.Update(buffer.data(), done);
    }
    const Md5Digest digest = hasher.Final();
    return AsciiEqualsIgnoreCase(ToHexW(digest, HexCase::Upper), expectedHex);
}

}  // namespace zeph
