/*
 * Loads the suite's membership component from a program folder, gets its interface object through
 * the exported function and asks it whether the user is a member, then releases the object.
 * IsSuiteMember finds that folder in the 32-bit registry view, makes sure it ends in a backslash
 * and passes it to IsMemberBy. Every failure along the way reads as not a member.
 */
#include "screens/membership.h"

#include "platform/machine/registry.h"
#include "platform/processes/process.h"
#include "screens/nuvemkit.h"

namespace zeph::screens {

bool IsMemberBy(const std::u16string& programFolder) {
    if (programFolder.empty()) {
        return false;
    }
    platform::SharedLibrary library;
    if (platform::SharedLibrary::Load(programFolder + NUVEMKIT_FILE_NAME, library) !=
        platform::WinError::Success) {
        return false;
    }
    auto getInterface =
        reinterpret_cast<NuvemkitGetInterface>(library.Symbol(NUVEMKIT_GET_INTERFACE));
    NuvemkitObject* object = nullptr;
    // A nonzero return, a null object or a null function table all count as not a member.
    if (getInterface == nullptr || getInterface(NUVEMKIT_INTERFACE_ID, &object) != 0 ||
        object == nullptr || object->table == nullptr) {
        return false;
    }
    // A missing IsMember entry counts as not a member; the answer is taken before Release, after
    // which the object is not touched.
    const bool member = object->table->IsMember != nullptr && object->table->IsMember(object) != 0;
    if (object->table->Release != nullptr) {
        object->table->Release(object);
    }
    return member;
}

bool IsSuiteMember() {
    platform::RegKey key;
    if (platform::RegKey::Open(platform::Hive::LocalMachine, u"software\\tarnwell\\antivirus",
                               platform::RegAccess::Read, platform::RegView::Wow64_32,
                               key) != platform::WinError::Success) {
        return false;
    }
    std::u16string folder = key.ReadString(u"ProgramPath").value_or(u"");
    // The folder is a prefix for the component's file name, so "C:\Suite" becomes "C:\Suite\"; an
    // empty value stays empty and IsMemberBy returns false.
    if (!folder.empty() && folder.back() != u'\\') {
        folder.push_back(u'\\');
    }
    return IsMemberBy(folder);
}

}  // namespace zeph::screens
