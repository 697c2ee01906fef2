/*
 * Wraps an OpenSSL EVP MD5 context behind Md5Hasher: Update feeds bytes, and Final yields the
 * 16-byte digest and starts a fresh one. Md5 hashes one buffer in a single call. Md5File streams a
 * file through ReadInPieces into a hasher in 1 MiB pieces. ToHex and ToHexW render any byte span
 * as two digits per byte.
 */
#include "base/md5.h"

#include <openssl/evp.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "base/read_loop.h"

namespace zeph {

struct Md5Hasher::Context {
    EVP_MD_CTX* ctx = nullptr;
};

Md5Hasher::Md5Hasher() : m_context(std::make_unique<Context>()) {
    m_context->ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(m_context->ctx, EVP_md5(), nullptr);
}

Md5Hasher::~Md5Hasher() {
    EVP_MD_CTX_free(m_context->ctx);
}

void Md5Hasher::Update(const void* data, size_t size) {
    EVP_DigestUpdate(m_context->ctx, data, size);
}

Md5Digest Md5Hasher::Final() {
    Md5Digest digest{};
    unsigned int length = 0;
    EVP_DigestFinal_ex(m_context->ctx, digest.data(), &length);
    // Re-initialising after the digest is taken leaves the context ready, so the same hasher can
    // begin a new digest after Final.
    EVP_DigestInit_ex(m_context->ctx, EVP_md5(), nullptr);
    return digest;
}

Md5Digest Md5(const void* data, size_t size) {
    Md5Digest digest{};
    unsigned int length = 0;
    EVP_Digest(data, size, digest.data(), &length, EVP_md5(), nullptr);
    return digest;
}

std::optional<Md5Digest> Md5File(const std::string& hostPath) {
    std::FILE* file = std::fopen(hostPath.c_str(), "rb");
    if (!file) {
        return std::nullopt;
    }
    // Large unbuffered reads: the digest, not the copy, should be the cost.
    std::setvbuf(file, nullptr, _IONBF, 0);
    std::vector<char> buffer(1 << 20);
    Md5Hasher hasher;
    const int err = ReadInPieces<int>(
        buffer,
        [file](char* data, size_t size, size_t& got) {
            got = std::fread(data, 1, size, file);
            // End of file also gives a short count, but with no stream error, so it is not a
            // failure. The next call then returns 0 and ends the loop.
            return got < size && std::ferror(file) ? EIO : 0;
        },
        [&hasher](const char* data, size_t size) {
            hasher.Update(data, size);
            return 0;
        });
    // The file is closed before the error check, so both the failing and the succeeding path
    // release it.
    std::fclose(file);
    if (err != 0) {
        return std::nullopt;
    }
    return hasher.Final();
}

std::string ToHex(std::span<const uint8_t> bytes, HexCase hexCase) {
    const char* digits = hexCase == HexCase::Upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) {
        // High nibble first: byte 0xA7 becomes "a7" or "A7".
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

std::u16string ToHexW(std::span<const uint8_t> bytes, HexCase hexCase) {
    const std::string narrow = ToHex(bytes, hexCase);
    // Hex digits are ASCII, so each char widens to the same UTF-16 code unit.
    return std::u16string(narrow.begin(), narrow.end());
}

}  // namespace zeph
