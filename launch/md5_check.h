// Proving a downloaded file by its MD5 digest.
#pragma once

#include <optional>
#include <string>

#include "base/md5.h"
#include "platform/machine/files.h"

namespace zeph {

// The digest of one file. Reads in large blocks: the digest of a package
// then runs at disk speed rather than at the cost of many small reads.
class KMD5 {
  public:
    static constexpr size_t kReadBlock = platform::kReadChunk;

    KMD5() = default;
    virtual ~KMD5() = default;

    // The file (Windows-form path) read to its end; nullopt when it cannot
    // be opened or read.
    std::optional<Md5Digest> FileDigest(const std::u16string& path);
    // The last digest computed.
    const Md5Digest& Digest() const { return m_digest; }

  private:
    Md5Digest m_digest{};
};

// False when either text is empty or the file (Windows-form path) cannot be
// read; otherwise whether its digest, as 32 upper-case hexadecimal digits,
// equals `expectedHex` ignoring case.
bool CheckFileMd5(const std::u16string& path, const std::u16string& expectedHex);

}  // namespace zeph
