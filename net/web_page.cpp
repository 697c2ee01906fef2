/*
 * Heuristics for telling an HTML page from a binary answer, built from blank skipping and ASCII
 * case-insensitive prefix and substring checks, plus a hex-escaping preview for logs.
 * FileLooksLikeWebPage reads at most kWebPageProbeBytes from a file's start and runs the same
 * check that LooksLikeWebPage runs on bytes already in memory.
 */
#include "net/web_page.h"

#include "base/ascii.h"
#include "platform/machine/files.h"

namespace zeph::net {
namespace {

bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           AsciiEqualsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

std::string_view SkipBlanks(std::string_view text) {
    // Only one mark at the very start is removed, before the blanks; a mark that comes after a
    // blank is not skipped.
    if (text.starts_with("\xEF\xBB\xBF")) {
        text.remove_prefix(3);
    }
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r' ||
                             text.front() == '\n')) {
        text.remove_prefix(1);
    }
    return text;
}

bool ContainsIgnoreCase(std::string_view text, std::string_view needle) {
    // The condition is written as i + needle.size() <= text.size() so nothing underflows: a 5-byte
    // needle in a 3-byte text never enters the loop and gives false.
    for (size_t i = 0; i + needle.size() <= text.size(); ++i) {
        if (AsciiEqualsIgnoreCase(text.substr(i, needle.size()), needle)) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool LooksLikeWebPage(std::string_view firstBytes) {
    const std::string_view text = SkipBlanks(firstBytes);
    for (const std::string_view tag :
         {"<!doctype html", "<html", "<head", "<body", "<title", "<meta", "<script"}) {
        if (StartsWithIgnoreCase(text, tag)) {
            return true;
        }
    }
    // The XML declaration alone is not enough, since other XML formats start with it too; an
    // "<html" somewhere in the given bytes is also required.
    return StartsWithIgnoreCase(text, "<?xml") && ContainsIgnoreCase(text, "<html");
}

bool IsWebPageContentType(std::string_view contentType) {
    // Parameters after the type, such as "; charset=utf-8", do not matter, because only the prefix
    // is compared.
    const std::string_view text = SkipBlanks(contentType);
    return StartsWithIgnoreCase(text, "text/html") ||
           StartsWithIgnoreCase(text, "application/xhtml+xml");
}

std::string TextPreview(std::string_view bytes, size_t max) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : bytes.substr(0, max)) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (u >= 0x20 && u < 0x7F && c != '\\') {
            out += c;
        } else {
            out += "\\x";
            out += kHex[u >> 4];
            out += kHex[u & 0xF];
        }
    }
    return out;
}

bool FileLooksLikeWebPage(const std::u16string& path) {
    platform::File file;
    if (platform::File::Open(path, platform::FileAccess::Read, platform::FileShare::ReadWrite,
                             platform::Disposition::OpenExisting,
                             file) != platform::WinError::Success) {
        return false;
    }
    std::string start(kWebPageProbeBytes, '\0');
    size_t read = 0;
    if (file.Read(start.data(), start.size(), &read) != platform::WinError::Success) {
        return false;
    }
    // Read may deliver fewer bytes than asked, so start is trimmed to what arrived; an empty file
    // then gives false.
    start.resize(read);
    return LooksLikeWebPage(start);
}

}  // namespace zeph::net
