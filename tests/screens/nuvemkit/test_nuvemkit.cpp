// A membership component for the tests: the user is a member when the
// environment variable ZEPH_TEST_MEMBER is "1".
#include <cstdlib>
#include <cstring>

#include "screens/nuvemkit.h"

namespace {

int IsMember(NuvemkitObject*) {
    const char* member = std::getenv("ZEPH_TEST_MEMBER");
    return member != nullptr && std::strcmp(member, "1") == 0 ? 1 : 0;
}

void Release(NuvemkitObject*) {}

const NuvemkitTable kTable = {&IsMember, &Release};
NuvemkitObject g_object = {&kTable};

bool SameId(const char16_t* a, const char16_t* b) {
    for (; *a != 0 && *a == *b; ++a, ++b) {
    }
    return *a == *b;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int GetInterface(const char16_t* interfaceId,
                                                                   NuvemkitObject** out) {
    if (interfaceId == nullptr || out == nullptr || !SameId(interfaceId, NUVEMKIT_INTERFACE_ID)) {
        return 1;
    }
    *out = &g_object;
    return 0;
}
