/*
 * Sorts request paths for the channel server: which files are documents to rewrite, which must
 * travel signed, which may be served at all, and what content type each gets. The document test
 * and the content-type table both use Extension, and both ignore letter case.
 */
#include "tools/server/documents.h"

#include <array>

#include "base/ascii.h"

namespace zeph::server {
namespace {

// Returns the suffix from the last dot, but only when that dot lies in the last path segment:
// "/a.b/c" gives empty, and "/f.tar.gz" gives ".gz".
std::string_view Extension(std::string_view path) {
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
        return {};
    }
    return path.substr(dot);
}

}  // namespace

bool IsTextDocument(std::string_view path) {
    static constexpr std::array<std::string_view, 7> kExtensions = {".xml", ".json", ".ini", ".dat",
                                                                    ".txt", ".html", ".htm"};
    const std::string_view ext = Extension(path);
    for (const auto known : kExtensions) {
        if (AsciiEqualsIgnoreCase(ext, known)) {
            return true;
        }
    }
    return false;
}

// Matches are found left to right and do not overlap. Inserted text is not scanned again, so a
// `baseUrl` that contains "{server}" is left as it is.
std::string ReplaceServerPlaceholder(std::string_view text, std::string_view baseUrl) {
    std::string out;
    out.reserve(text.size());
    size_t start = 0;
    while (true) {
        const size_t at = text.find(kServerPlaceholder, start);
        if (at == std::string_view::npos) {
            out.append(text.substr(start));
            return out;
        }
        out.append(text.substr(start, at - start));
        out.append(baseUrl);
        start = at + kServerPlaceholder.size();
    }
}

bool IsSignedDocumentPath(std::string_view path) {
    if (path == "/aldconfig/qqpcmgr.dat") {
        return true;
    }
    constexpr std::string_view kPrefix = "/seminstall/";
    if (!path.starts_with(kPrefix) || !path.ends_with(".xml")) {
        return false;
    }
    // Exactly "<cid>/<name>.xml" below the prefix.
    const std::string_view rest = path.substr(kPrefix.size());
    const size_t slash = rest.find('/');
    return slash != std::string_view::npos && slash > 0 &&
           rest.find('/', slash + 1) == std::string_view::npos;
}

bool LooksLikePlainXml(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) {
        text.remove_prefix(3);
    }
    for (const char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            continue;
        }
        return c == '<';
    }
    // Empty or all-blank text does not count as XML.
    return false;
}

bool IsServablePath(std::string_view path) {
    if (path.size() < 2 || path[0] != '/') {
        return false;
    }
    if (path.find('\\') != std::string_view::npos || path.find('\0') != std::string_view::npos) {
        return false;
    }
    if (path == "/private" || path.starts_with("/private/")) {
        return false;
    }
    // Walks each segment between slashes; the loop ends once `start` passes the end of the path,
    // after the last segment is checked. So a trailing slash ("/a/") gives an empty last segment
    // and fails, and so does "//a".
    size_t start = 1;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) {
            end = path.size();
        }
        const std::string_view segment = path.substr(start, end - start);
        if (segment.empty() || segment[0] == '.') {
            return false;  // also "." and ".."
        }
        start = end + 1;
    }
    return true;
}

std::string ContentTypeFor(std::string_view path) {
    struct Known {
        std::string_view ext;
        std::string_view type;
    };
    static constexpr std::array<Known, 10> kTypes = {{
        {".xml", "text/xml"},
        {".json", "application/json"},
        {".ini", "text/plain; charset=utf-8"},
        {".txt", "text/plain; charset=utf-8"},
        {".html", "text/html; charset=utf-8"},
        {".htm", "text/html; charset=utf-8"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".ico", "image/x-icon"},
    }};
    const std::string_view ext = Extension(path);
    for (const auto& known : kTypes) {
        if (AsciiEqualsIgnoreCase(ext, known.ext)) {
            return std::string(known.type);
        }
    }
    // Any extension not in the table gets the binary type, including ".dat", which IsTextDocument
    // still treats as a document.
    return "application/octet-stream";
}

}  // namespace zeph::server
