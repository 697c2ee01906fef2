/* The C interface of the suite's animation engine, "moranth.dll" (a shared
 * object on this system), which `pagitem` elements play their animation
 * files with. The installer loads it from the resource folder when an
 * element first needs it; without it the elements stay empty. This header
 * is all an engine author needs; it is plain C.
 *
 * The engine exports one function:
 *
 *   int MoranthGetClassObject(const char16_t* classId, IPagEngine** out);
 *
 * It returns 0 and stores a new engine object in *out when it implements
 * classId (the installer asks for MORANTH_CLASS_ID); anything else is a
 * failure. One object serves one element. On the object's table the
 * installer calls, all on its UI thread:
 *
 *   Open(self, file, offscreen, rgbfix, callback)
 *                        once, with the animation file (a host path) and
 *                        the element's settings; non-zero means playable.
 *                        The callback stays valid until Release.
 *   Play(self, range)    starts a range of frames from its first frame.
 *   Advance(self, ms)    moves the play on by the milliseconds that passed.
 *   Render(self, pixels, width, height, stride)
 *                        draws the current frame scaled to width x height
 *                        into premultiplied 32-bit ARGB pixels (alpha in the
 *                        top byte, `stride` bytes per row), which start
 *                        transparent; non-zero when something was drawn.
 *   Release(self)        when the element goes, or after a failed Open.
 *
 * The engine calls back only from inside Play and Advance: FrameReady when
 * the frame to show changed, PlayEnded when a range that does not loop has
 * shown its last frame.
 */
#ifndef ZEPH_UI_ANIM_MORANTH_H
#define ZEPH_UI_ANIM_MORANTH_H

#ifdef __cplusplus
#include <cstdint>
extern "C" {
#else
#include <stdint.h>
#include <uchar.h>
#endif

#define MORANTH_CLASS_ID u"{4C7D1E52-9A0B-4F36-8E21-6B5D3C0A97F4}"
#define MORANTH_GET_CLASS_OBJECT "MoranthGetClassObject"
#define MORANTH_FILE_NAME u"moranth.dll"

typedef struct IPagItemCallBack {
    void* context;
    void (*FrameReady)(void* context);
    void (*PlayEnded)(void* context, int type);
} IPagItemCallBack;

/* One `animate_node` of the element. */
typedef struct PagRange {
    int type;
    int startFrame;
    int endFrame;
    int durationMs;
    int loop; /* non-zero: start over after the last frame */
} PagRange;

typedef struct IPagEngine IPagEngine;

typedef struct IPagEngineTable {
    int (*Open)(IPagEngine* self, const char16_t* file, int offscreen, int rgbfix,
                const IPagItemCallBack* callback);
    void (*Play)(IPagEngine* self, const PagRange* range);
    void (*Advance)(IPagEngine* self, int ms);
    int (*Render)(IPagEngine* self, uint32_t* pixels, int width, int height, int stride);
    void (*Release)(IPagEngine* self);
} IPagEngineTable;

struct IPagEngine {
    const IPagEngineTable* table;
};

typedef int (*MoranthGetClassObjectFn)(const char16_t* classId, IPagEngine** out);

#ifdef __cplusplus
}
#endif

#endif
