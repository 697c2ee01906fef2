// Telling a web page from a package: a captive portal (a hotel's or an
// airport's login page) answers every request with 200 and HTML. The
// download logs what came instead, and the package check names the cause.
//
// Pure functions, any thread; FileLooksLikeWebPage reads the file's start.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zeph::net {

// Whether the first bytes of an answer are HTML: after blanks and a UTF-8
// byte order mark, "<!doctype html", "<html", "<head", "<body", "<title",
// "<meta" or "<script" (any letter case), or "<?xml" followed by an "<html"
// element within the bytes given.
bool LooksLikeWebPage(std::string_view firstBytes);

// Whether a Content-Type names HTML ("text/html", "application/xhtml+xml").
bool IsWebPageContentType(std::string_view contentType);

// The first `max` bytes as one line of text: printable ASCII as it is, CR,
// LF and tab as \r \n \t, anything else as \xHH.
std::string TextPreview(std::string_view bytes, size_t max = 120);

// Whether the file at `path` (Windows form) starts like a web page.
bool FileLooksLikeWebPage(const std::u16string& path);

// How much of an answer's start is kept for these checks.
inline constexpr size_t kWebPageProbeBytes = 512;

}  // namespace zeph::net
