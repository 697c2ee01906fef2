/*
 * Re-encodes the attribute values of a UTF-8 XML configuration document into a given ANSI code
 * page, skipping attributes that ConfigTextOfAttribute marks as display text. The input is checked
 * as UTF-8 and parsed with tinyxml2. ConvertElement then walks each top-level element depth first,
 * and the tree is printed back compactly. Text between tags is left as it is. The first value that
 * cannot survive the conversion stops the walk, with an error naming its line.
 */
#include "tools/document_code_page.h"

#include <tinyxml2.h>

#include "base/strings.h"
#include "rules/config_text.h"

namespace zephctl {
namespace {

bool ConvertElement(tinyxml2::XMLElement& element, unsigned codePage, std::string& error) {
    for (const tinyxml2::XMLAttribute* a = element.FirstAttribute(); a != nullptr; a = a->Next()) {
        if (zeph::ConfigTextOfAttribute(element.Name(), a->Name()) == zeph::ConfigText::Display) {
            continue;
        }
        const std::u16string wide = zeph::U16(a->Value());
        const std::string narrow = zeph::Utf16ToCodePage(wide, codePage);
        // A round trip back to UTF-16 must give the same text; any character the code page
        // replaces or drops makes the two differ, so the value is refused rather than altered.
        if (zeph::CodePageToUtf16(narrow, codePage) != wide) {
            error = std::string("line ") + std::to_string(element.GetLineNum()) + ": <" +
                    element.Name() + "> " + a->Name() + "=\"" + a->Value() +
                    "\" has characters that code page " + std::to_string(codePage) +
                    " cannot carry";
            return false;
        }
        // Setting a value by name keeps the attribute's place.
        element.SetAttribute(a->Name(), narrow.c_str());
    }
    for (tinyxml2::XMLElement* child = element.FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
        if (!ConvertElement(*child, codePage, error)) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool ConvertDocumentToCodePage(std::string_view utf8, unsigned codePage, std::string& out,
                               std::string& error) {
    if (!zeph::IsValidUtf8(utf8)) {
        error = "the document is not UTF-8 (without --code-page its bytes are signed as they are)";
        return false;
    }
    // Whitespace is preserved so that text and layout pass through unchanged.
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    if (document.Parse(utf8.data(), utf8.size()) != tinyxml2::XML_SUCCESS) {
        error = std::string("not XML: ") + document.ErrorStr();
        return false;
    }
    // Only elements at the top level are walked here, so declarations and comments around them are
    // printed back untouched.
    for (tinyxml2::XMLElement* element = document.FirstChildElement(); element != nullptr;
         element = element->NextSiblingElement()) {
        if (!ConvertElement(*element, codePage, error)) {
            return false;
        }
    }
    tinyxml2::XMLPrinter printer(nullptr, true);
    document.Print(&printer);
    // CStrSize counts the closing NUL, hence the minus one.
    out.assign(printer.CStr(), static_cast<size_t>(printer.CStrSize() - 1));
    return true;
}

}  // namespace zephctl
