/*
 * Finds a conversion visitor id for the running installer. The first source is its own file name,
 * where a six-character id sits between the marker "_b" and a closing d or D. The second is a JSON
 * object on the clipboard, whose member names come from the configuration. KOcpcImpl reports the
 * search twice, once as it starts and once with its outcome, and keeps any id it found under its
 * mutex.
 */
#include "report/ocpc.h"

#include "base/json.h"
#include "platform/processes/process.h"
#include "platform/processes/shell.h"
#include "report/report_objects.h"

namespace cf::ocpc {
namespace {

constexpr size_t kMarkerSpan = 9;  // "_b", six characters, 'd'
constexpr size_t kIdLength = 6;

// Empty for a root that is not an object, an absent member, or a member that is not a string.
std::u16string StringMember(BkJson::Document& doc, const std::u16string& name) {
    BkJson::Value* root = doc.Root();
    if (root == nullptr || root->GetType() != BkJson::Type::Object) {
        return {};
    }
    const BkJson::Value* member = static_cast<BkJson::ValueObject*>(root)->Find(name);
    if (member == nullptr || member->GetType() != BkJson::Type::String) {
        return {};
    }
    return static_cast<const BkJson::ValueString*>(member)->m_text;
}

}  // namespace

// Example: "C:/dl/setup_b123456d.exe" becomes "setup_b123456d" once the folder and the last
// extension are cut. "_b" is at 5 and the ninth character from there is 'd', so "123456" is
// returned. The six characters themselves are not checked.
std::u16string FileNameConversionId(std::u16string_view exePath) {
    std::u16string name(exePath);
    for (char16_t& c : name) {
        if (c == u'/') {
            c = u'\\';
        }
    }
    if (const size_t slash = name.rfind(u'\\'); slash != std::u16string::npos) {
        name.erase(0, slash + 1);
    }
    if (const size_t dot = name.rfind(u'.'); dot != std::u16string::npos) {
        name.erase(dot);
    }
    size_t h = name.find(u"_b");
    // A match whose ninth character is not d or D is skipped, and the search resumes two
    // characters on; fewer than nine characters left from a match ends the search.
    while (h != std::u16string::npos && name.size() >= h + kMarkerSpan) {
        const char16_t last = name[h + kMarkerSpan - 1];
        if (last == u'd' || last == u'D') {
            return name.substr(h + 2, kIdLength);
        }
        h = name.find(u"_b", h + 2);
    }
    return {};
}

ConversionIds FindConversionVisitor(std::u16string_view exePath, std::u16string_view clipboardText,
                                    const KOcpcBaseCnf& cnf) {
    ConversionIds ids;
    ids.primary = FileNameConversionId(exePath);
    // The clipboard fills primary only when the file name gave none, while secondary always comes
    // from the clipboard when it parses; found depends on primary alone.
    if (!clipboardText.empty()) {
        BkJson::Document doc;
        if (doc.Parse(clipboardText)) {
            if (ids.primary.empty()) {
                ids.primary = StringMember(doc, cnf.PrimaryMemberName());
            }
            ids.secondary = StringMember(doc, cnf.SecondaryMemberName());
        }
    }
    ids.found = !ids.primary.empty();
    return ids;
}

template <typename Cnf>
ConversionIds KOcpcImpl<Cnf>::FindConversionVisitor() const {
    return ocpc::FindConversionVisitor(zeph::platform::GetModuleFileName(),
                                       zeph::platform::GetClipboardText(), m_cnf);
}

template <typename Cnf>
void KOcpcImpl<Cnf>::ReportConversion() {
    // One report object is sent twice, first at the searching stage, then as found or not found.
    ZEdozureRare::OcpcInfoReport report;
    report.stage = ZEdozureRare::OcpcInfoReport::kSearching;
    report.Send();

    const ConversionIds ids = FindConversionVisitor();
    // m_visitorId changes only on success, so a failed search keeps any earlier id.
    if (ids.found) {
        std::lock_guard lock(m_mutex);
        m_visitorId = ids.primary;
    }
    report.stage =
        ids.found ? ZEdozureRare::OcpcInfoReport::kFound : ZEdozureRare::OcpcInfoReport::kNotFound;
    report.Send();
}

// Explicit instantiation, so these template members, defined only here, exist for the installer's
// configuration.
template class KOcpcImpl<KZephOcpcCnf>;

}  // namespace cf::ocpc
