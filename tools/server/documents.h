// What the channel server does to the files it serves: which are documents
// that may point back at the server through the "{server}" placeholder,
// which must reach the installer signed, and their content types.
#pragma once

#include <string>
#include <string_view>

namespace zeph::server {

inline constexpr std::string_view kServerPlaceholder = "{server}";

// Documents by file name: .xml, .json, .ini, .dat, .txt, .html, .htm
// (letter case ignored). Only these get the placeholder replaced; packages
// and pictures go out byte for byte.
bool IsTextDocument(std::string_view path);

// Every "{server}" replaced by `baseUrl` ("http://HOST:PORT").
std::string ReplaceServerPlaceholder(std::string_view text, std::string_view baseUrl);

// The two request paths whose documents travel signed: the configuration
// documents "/seminstall/<cid>/<name>.xml" and the partner offer list
// "/aldconfig/qqpcmgr.dat".
bool IsSignedDocumentPath(std::string_view path);

// A document still in plain XML (first character after an optional UTF-8
// byte-order mark and blanks is '<'); the encoded form is Base64 text and
// never starts so.
bool LooksLikePlainXml(std::string_view text);

// A request path that may name a file under the channel folder: absolute,
// no empty, "." or ".." segments, no segment starting with '.', no
// backslash or NUL, and not below "/private/" (the server's own data).
bool IsServablePath(std::string_view path);

std::string ContentTypeFor(std::string_view path);

}  // namespace zeph::server
