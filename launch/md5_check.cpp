#include "launch/md5_check.h"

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
    if (platform::ReadFileChunks(file, [&](const char* data, size_t size) {
            hasher.Update(data, size);
            return platform::WinError::Success;
        }) != platform::WinError::Success) {
        return std::nullopt;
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
