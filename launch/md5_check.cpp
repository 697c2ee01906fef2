#include "launch/md5_check.h"

#include <memory>

#include "base/ascii.h"
#include "platform/machine/files.h"

namespace zeph {

std::optional<Md5Digest> KMD5::FileDigest(const std::u16string& path) {
    platform::File file;
    if (platform::File::Open(path, platform::FileAccess::Read, platform::FileShare::Read,
                             platform::Disposition::OpenExisting,
                             file) != platform::WinError::Success) {
        return std::nullopt;
    }
    Md5Hasher hasher;
    const auto buffer = std::make_unique<char[]>(kReadBlock);
    for (;;) {
        size_t done = 0;
        if (file.Read(buffer.get(), kReadBlock, &done) != platform::WinError::Success) {
            return std::nullopt;
        }
        if (done == 0) {
            break;
        }
        hasher.Update(buffer.get(), done);
    }
    m_digest = hasher.Final();
    return m_digest;
}

bool CheckFileMd5(const std::u16string& path, const std::u16string& expectedHex) {
    if (path.empty() || expectedHex.empty()) {
        return false;
    }
    KMD5 md5;
    const auto digest = md5.FileDigest(path);
    if (!digest) {
        return false;
    }
    return AsciiEqualsIgnoreCase(ToHexW(*digest, HexCase::Upper), expectedHex);
}

}  // namespace zeph
