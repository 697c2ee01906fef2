/* The C interface of the suite's membership component, "nuvemkit.dll" in
 * the suite's program folder (a shared object on this system). The
 * installer's failure page asks it whether the user is a member, to offer
 * the members' customer-service chat; without it nobody is a member. This
 * header is all a component author needs; it is plain C.
 *
 * The component exports one function:
 *
 *   int GetInterface(const char16_t* interfaceId, NuvemkitObject** out);
 *
 * It returns 0 and stores an object in *out when it implements interfaceId
 * (the installer asks for NUVEMKIT_INTERFACE_ID); anything else is a
 * failure. On the object's table the installer calls, on its UI thread:
 *
 *   IsMember(self)   non-zero when the signed-in user is a member.
 *   Release(self)    when the installer is done with the object.
 */
#ifndef ZEPH_SCREENS_NUVEMKIT_H
#define ZEPH_SCREENS_NUVEMKIT_H

#ifdef __cplusplus
extern "C" {
#else
#include <uchar.h>
#endif

#define NUVEMKIT_INTERFACE_ID u"{5152818F-E2BA-47E7-B8AF-3DBD6BEA716C}"
#define NUVEMKIT_GET_INTERFACE "GetInterface"
#define NUVEMKIT_FILE_NAME u"nuvemkit.dll"

typedef struct NuvemkitObject NuvemkitObject;

typedef struct NuvemkitTable {
    int (*IsMember)(NuvemkitObject* self);
    void (*Release)(NuvemkitObject* self);
} NuvemkitTable;

struct NuvemkitObject {
    const NuvemkitTable* table;
};

typedef int (*NuvemkitGetInterface)(const char16_t* interfaceId, NuvemkitObject** out);

#ifdef __cplusplus
}
#endif

#endif
