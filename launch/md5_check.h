// Proving a downloaded file by its MD5 digest.
#pragma once

#include <string>

namespace zeph {

// False when either text is empty or the file (Windows-form path) cannot be
// read; otherwise whether its digest, as 32 upper-case hexadecimal digits,
// equals `expectedHex` ignoring case.
bool CheckFileMd5(const std::u16string& path, const std::u16string& expectedHex);

}  // namespace zeph
