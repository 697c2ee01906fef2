// zephctl keygen, encode and decode: the channel's key pair and the signed
// documents (install configuration, partner offer list) made with it.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "base/numbers.h"
#include "base/strings.h"
#include "rules/signed_document.h"
#include "tools/command.h"
#include "tools/document_code_page.h"

namespace zephctl {
namespace {

// Help text for keygen; the 1024 default and the 512 to 8192 range it mentions are enforced in
// RunKeygen.
const char kKeygenHelp[] =
    "usage: zephctl keygen --out DIR [--bits N] [--force]\n"
    "\n"
    "Makes an RSA key pair (e = 65537) for signing configuration documents:\n"
    "DIR/private.pem (PKCS #8, readable by the owner only) and DIR/public.pem.\n"
    "The installer is built with the public half (CMake setting\n"
    "ZEPH_CONFIG_PUBLIC_KEY); the channel server signs with the private half.\n"
    "\n"
    "  --out DIR   folder for the two files (created when missing)\n"
    "  --bits N    modulus size, default 1024 (the installer's block size)\n"
    "  --force     replace existing key files\n";

// Per this text, a piece of at most 117 bytes fills one 128-byte block with a 1024-bit key; for
// example, a 300-byte document becomes pieces of 117, 117 and 66 bytes, so 384 bytes and 512
// Base64 characters.
const char kEncodeHelp[] =
    "usage: zephctl encode --key PRIVATE.pem [IN] [--out OUT] [--code-page N]\n"
    "\n"
    "Signs a configuration document or partner offer list for the installer:\n"
    "the text is cut into pieces of at most 117 bytes, each framed and signed\n"
    "into one 128-byte block with the private key, and the blocks are written\n"
    "as one line of Base64 without a line break (the installer refuses one).\n"
    "\n"
    "The installer reads the tryno's softname and the dlfiles' titles as UTF-8\n"
    "and every other text (paths, parameters, conditions, leaves, variables,\n"
    "run items) in the machine's ANSI code page. Without --code-page the bytes\n"
    "are signed as they are.\n"
    "\n"
    "  IN              the document; standard input when absent or -\n"
    "  --key FILE      the channel's private key (PEM)\n"
    "  --out OUT       where to write; standard output when absent\n"
    "  --code-page N   the document is UTF-8: convert its machine texts to the\n"
    "                  target machines' code page N (936 for Chinese Windows)\n"
    "                  before signing; fails on a character N cannot carry\n";

const char kDecodeHelp[] =
    "usage: zephctl decode --key PUBLIC.pem [IN] [--out OUT]\n"
    "\n"
    "Opens a signed document with the installer's own decoder and prints its\n"
    "text. Fails, naming the reason, where the installer would not get the\n"
    "whole text.\n"
    "\n"
    "  IN          the Base64 text; standard input when absent or -\n"
    "  --key FILE  the public key (PEM; a private key works as well)\n"
    "  --out OUT   where to write the text; standard output when absent\n";

// An empty name or "-" means standard input; a named file is read in binary so the exact bytes are
// signed or decoded.
bool ReadInput(const std::string& name, std::string& bytes, std::string& error) {
    if (name.empty() || name == "-") {
        bytes.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
        return true;
    }
    std::ifstream in(name, std::ios::binary);
    if (!in) {
        error = "cannot read " + name;
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// Standard output is checked with fflush, so a failed write to a pipe or full disk is reported by
// the caller like a failed file write.
bool WriteOutput(const std::string& name, const std::string& bytes, std::string& error) {
    if (name.empty() || name == "-") {
        std::fwrite(bytes.data(), 1, bytes.size(), stdout);
        return std::fflush(stdout) == 0;
    }
    // Written beside the target and renamed, so a failure never leaves half a document.
    const std::string temp = name + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out.flush()) {
            error = "cannot write " + name;
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temp, name, ec);
    if (ec) {
        std::filesystem::remove(temp, ec);
        error = "cannot write " + name;
        return false;
    }
    return true;
}

// The one positional argument, if any; fails on a second one.
bool TakeInput(Args& args, std::string& input, std::string& error) {
    // Runs after NoOptionsLeft, so the entries starting with '-' are already-accepted option
    // values; a lone "-" has size 1 and counts as the input, meaning standard input.
    for (const auto& arg : args) {
        if (arg.size() > 1 && arg[0] == '-') {
            continue;
        }
        if (!input.empty()) {
            error = "unexpected argument " + arg;
            return false;
        }
        input = arg;
    }
    return true;
}

// Produces DIR/private.pem and DIR/public.pem; the help text describes the key type and file
// formats.
int RunKeygen(const Args& argsIn) {
    Args args = argsIn;
    std::string dir;
    // The default that applies when --bits is not given.
    std::string bitsText = "1024";
    const bool hasOut = TakeOption(args, "--out", dir);
    TakeOption(args, "--bits", bitsText);
    const bool force = TakeFlag(args, "--force");
    std::string error;
    if (!NoOptionsLeft(args, error)) {
        return Fail(error);
    }
    if (!args.empty()) {
        return Fail("unexpected argument " + args.front());
    }
    if (!hasOut || dir.empty()) {
        return Fail("keygen needs --out DIR");
    }
    // At most four digits, so the largest value the parse can return is 9999; a failed parse
    // becomes 0, which the range check then refuses, as does "16384" with its five digits.
    const auto number = zeph::ParseDecimal(bitsText, 4);
    const int bits = number ? static_cast<int>(*number) : 0;
    if (bits < 512 || bits > 8192) {
        return Fail("--bits must be a number from 512 to 8192");
    }
    const std::filesystem::path folder(dir);
    const auto privatePath = folder / "private.pem";
    const auto publicPath = folder / "public.pem";
    std::error_code ec;
    // Either file existing is enough to stop without --force, so a half-present pair is never
    // silently completed or overwritten.
    if (!force &&
        (std::filesystem::exists(privatePath, ec) || std::filesystem::exists(publicPath, ec))) {
        return Fail("key files already exist in " + dir + " (use --force to replace them)");
    }
    // create_directories also succeeds when the folder already exists; only a real error stops
    // here.
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        return Fail("cannot create " + dir + ": " + ec.message());
    }
    // The key is generated before any file is touched, so a generation failure leaves the folder
    // unchanged.
    const auto key = zeph::RsaKey::Generate(bits);
    if (!key) {
        return Fail("key generation failed");
    }
    // Created empty and restricted first, so the private key is never readable by others.
    { std::ofstream touch(privatePath, std::ios::trunc); }
    std::filesystem::permissions(
        privatePath, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
        std::filesystem::perm_options::replace, ec);
    // Reopening with truncation keeps the owner-only mode set on the existing file, so the PEM
    // text is written into a file that is already restricted.
    std::ofstream privateOut(privatePath, std::ios::binary | std::ios::trunc);
    privateOut << key->PrivatePem();
    std::ofstream publicOut(publicPath, std::ios::binary | std::ios::trunc);
    publicOut << key->PublicPem();
    // Both streams are flushed and checked together; either failure is reported as one error for
    // the folder.
    if (!privateOut.flush() || !publicOut.flush()) {
        return Fail("cannot write the key files in " + dir);
    }
    std::printf("wrote %s and %s (%d-bit RSA)\n", privatePath.c_str(), publicPath.c_str(), bits);
    return 0;
}

// Which half of a key pair a command signs or opens with.
enum class KeyNeed : uint8_t { Public, Private };

// Takes --key out of the argument list; an empty path counts as missing. A private key is also
// accepted where only the public half is needed.
std::optional<zeph::RsaKey> LoadKey(Args& args, KeyNeed need, std::string& error) {
    std::string keyPath;
    if (!TakeOption(args, "--key", keyPath) || keyPath.empty()) {
        error = "missing --key";
        return std::nullopt;
    }
    auto key = zeph::RsaKey::FromPemFile(keyPath);
    if (!key) {
        error = keyPath + " holds no RSA key in PEM form";
        return std::nullopt;
    }
    if (need == KeyNeed::Private && !key->HasPrivate()) {
        error = keyPath + " is a public key; encode needs the private key";
        return std::nullopt;
    }
    return key;
}

// What encode and decode both take: the key, --out, and the document read
// from the input named (or standard input).
struct DocumentJob {
    // Empty when loading fails; TakeDocumentJob returns no job in that case.
    std::optional<zeph::RsaKey> key;
    std::string outPath;
    std::string codePage;  // encode only; empty: none
    std::string text;
};

// The order of steps matters: --key, then --out, then --code-page for encode only. Because decode
// never takes --code-page, it is left in the list and NoOptionsLeft refuses it. The input is then
// read only once all the options have been accepted.
std::optional<DocumentJob> TakeDocumentJob(const Args& argsIn, KeyNeed need, std::string& error) {
    Args args = argsIn;
    DocumentJob job;
    job.key = LoadKey(args, need, error);
    if (!job.key) {
        return std::nullopt;
    }
    TakeOption(args, "--out", job.outPath);
    if (need == KeyNeed::Private) {
        TakeOption(args, "--code-page", job.codePage);
    }
    std::string input;
    // Short-circuit order: a leftover option fails before a positional argument is chosen, and a
    // second positional fails before any input is read.
    if (!NoOptionsLeft(args, error) || !TakeInput(args, input, error) ||
        !ReadInput(input, job.text, error)) {
        return std::nullopt;
    }
    return job;
}

int RunEncode(const Args& argsIn) {
    std::string error;
    const auto job = TakeDocumentJob(argsIn, KeyNeed::Private, error);
    if (!job) {
        return Fail(error);
    }
    std::string text = job->text;
    // Checked before any conversion, so an empty document fails with this message rather than a
    // conversion error.
    if (text.empty()) {
        return Fail("the document is empty");
    }
    if (!job->codePage.empty()) {
        // At most five digits; zero is refused explicitly, because ParseDecimal can return it and
        // no code page has that number.
        const auto codePage = zeph::ParseDecimal(job->codePage, 5);
        if (!codePage || *codePage == 0) {
            return Fail("--code-page wants a code page number such as 936");
        }
        if (!zeph::IsKnownCodePage(static_cast<unsigned>(*codePage))) {
            return Fail("--code-page " + job->codePage +
                        ": this machine's text converter does not know that code page");
        }
        std::string converted;
        // Per the help text, only the machine texts change; the softname and dlfile titles stay
        // UTF-8.
        if (!ConvertDocumentToCodePage(text, static_cast<unsigned>(*codePage), converted, error)) {
            return Fail(error);
        }
        text = std::move(converted);
    }
    // Checked after conversion, so the bytes tested are exactly the ones that will be signed.
    if (text.find('\0') != std::string::npos) {
        return Fail("the document holds a NUL byte; the installer would cut the text there");
    }
    // The signed text is Base64 without a line break; WriteOutput writes it exactly as returned
    // and adds no newline.
    const auto encoded = zeph::EncodeSignedDocument(text, *job->key);
    if (!encoded) {
        return Fail("signing failed");
    }
    if (!WriteOutput(job->outPath, *encoded, error)) {
        return Fail(error);
    }
    return 0;
}

// Opens the document with the same decoder the installer uses and maps each failure status to a
// message that states the cause.
int RunDecode(const Args& argsIn) {
    std::string error;
    const auto job = TakeDocumentJob(argsIn, KeyNeed::Public, error);
    if (!job) {
        return Fail(error);
    }
    const std::string& body = job->text;
    const zeph::DecodedDocument decoded = zeph::DecodeSignedDocument(body, *job->key);
    // Each DecodeStatus has its own case and there is no default, so the compiler can warn when a
    // status is added without a message.
    switch (decoded.status) {
        case zeph::DecodeStatus::Ok:
            break;
        case zeph::DecodeStatus::BadBase64: {
            // A trailing newline or carriage return also makes the Base64 invalid; that case gets
            // its own message because it is the usual result of saving the text with an editor.
            const bool lineBreak = !body.empty() && (body.back() == '\n' || body.back() == '\r');
            return Fail(lineBreak
                            ? "the text ends in a line break, which the installer refuses"
                            : "not Base64 text (length not a multiple of 4, or a stray character)");
        }
        case zeph::DecodeStatus::BadLength:
            // The block size comes from the key, so the message matches the key actually used, for
            // example 128 bytes for a 1024-bit key.
            return Fail("the decoded length is not a multiple of " +
                        std::to_string(job->key->BlockSize()) + " bytes");
        case zeph::DecodeStatus::BadBlock:
            // failedBlock is zero-based and shown one-based; decoded.text then holds the text of
            // the blocks that opened before it, so its size tells how far decoding got.
            return Fail("block " + std::to_string(decoded.failedBlock + 1) +
                        " does not open with this key (" + std::to_string(decoded.text.size()) +
                        " bytes of text before it)");
        case zeph::DecodeStatus::NoKey:
            return Fail("the key cannot be used");
    }
    // A successful decode with no text is still refused, since the installer would get nothing to
    // use.
    if (decoded.text.empty()) {
        return Fail("the document decodes to no text");
    }
    if (!WriteOutput(job->outPath, decoded.text, error)) {
        return Fail(error);
    }
    return 0;
}

}  // namespace

ZEPH_COMMAND("keygen", "RSA key pair for signed configuration documents", RunKeygen, kKeygenHelp);
ZEPH_COMMAND("encode", "sign a configuration document or offer list", RunEncode, kEncodeHelp);
ZEPH_COMMAND("decode", "open a signed document with the installer's decoder", RunDecode,
             kDecodeHelp);

}  // namespace zephctl
