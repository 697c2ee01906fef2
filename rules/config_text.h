// How the narrow texts of the install configuration become wide text. The
// document is kept as the bytes the XML reader delivers; the reading a text
// gets depends on what it is for, and every user converts through here so
// that a folder named in a leaf, a variable, a package path and a run item
// resolves the same way.
//
// Any thread; the code page is the current machine profile's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zeph {

enum class ConfigText : uint8_t {
    // Texts that name things on the machine: package paths, parameters
    // (paramex included), export names, URLs and digests, conditions, check
    // items and leaves, variable items and run items. In the machine's ANSI
    // code page, as the operating system would take them.
    Machine = 0,
    // Texts shown to the user: the tryno's softname and a package's title.
    // UTF-8, as the window's markup.
    Display = 1,
};

// Which of the two an attribute of the document is, by element and attribute
// name: the tryno's softname and a dlfile's title are Display texts, every
// other attribute a Machine text.
ConfigText ConfigTextOfAttribute(std::string_view element, std::string_view attribute);

std::u16string ConfigTextToWide(std::string_view text, ConfigText kind);

// The narrow form of a text that goes into the document's fields (the
// software id in a package's parameters); nullopt when the encoding cannot
// carry every character, so that nothing is silently changed.
std::optional<std::string> WideToConfigText(std::u16string_view text, ConfigText kind);

// A machine text for a log line (which takes UTF-8).
std::string ConfigTextForLog(std::string_view text, ConfigText kind);

}  // namespace zeph
