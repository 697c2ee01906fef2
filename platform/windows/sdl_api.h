// SDL and Xlib, loaded when the SDL backend starts rather than when the
// program starts: with their own dependencies (sound servers, Wayland
// decorations, D-Bus) they are about a third of the libraries a packed
// installer would otherwise map before main, and a headless or console run
// never calls them. A machine without them still runs headless.
//
// The tables hold the functions this layer calls, under their own names, so
// a call reads Sdl().SDL_ShowWindow(window). Loaded once, on the thread that
// starts the backend; read from it only.
#pragma once

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include <string>

#define ZEPH_SDL_CALLS(X)                 \
    X(SDL_UpperBlit)                      \
    X(SDL_CaptureMouse)                   \
    X(SDL_CreateRGBSurfaceWithFormatFrom) \
    X(SDL_CreateSystemCursor)             \
    X(SDL_CreateWindow)                   \
    X(SDL_DestroyWindow)                  \
    X(SDL_FreeCursor)                     \
    X(SDL_FreeSurface)                    \
    X(SDL_GetClipboardText)               \
    X(SDL_GetCurrentVideoDriver)          \
    X(SDL_GetDisplayBounds)               \
    X(SDL_GetDisplayDPI)                  \
    X(SDL_GetDisplayUsableBounds)         \
    X(SDL_GetError)                       \
    X(SDL_GetHint)                        \
    X(SDL_GetWindowID)                    \
    X(SDL_GetWindowSurface)               \
    X(SDL_GetWindowWMInfo)                \
    X(SDL_HasClipboardText)               \
    X(SDL_HideWindow)                     \
    X(SDL_InitSubSystem)                  \
    X(SDL_MinimizeWindow)                 \
    X(SDL_PollEvent)                      \
    X(SDL_PushEvent)                      \
    X(SDL_QuitSubSystem)                  \
    X(SDL_RaiseWindow)                    \
    X(SDL_RegisterEvents)                 \
    X(SDL_RestoreWindow)                  \
    X(SDL_SetClipboardText)               \
    X(SDL_SetCursor)                      \
    X(SDL_SetHint)                        \
    X(SDL_SetSurfaceBlendMode)            \
    X(SDL_SetWindowAlwaysOnTop)           \
    X(SDL_SetWindowHitTest)               \
    X(SDL_SetWindowOpacity)               \
    X(SDL_SetWindowPosition)              \
    X(SDL_SetWindowSize)                  \
    X(SDL_SetWindowTitle)                 \
    X(SDL_ShowWindow)                     \
    X(SDL_StartTextInput)                 \
    X(SDL_UpdateWindowSurfaceRects)       \
    X(SDL_WaitEventTimeout)               \
    X(SDL_free)

#define ZEPH_XLIB_CALLS(X) \
    X(XCloseDisplay)       \
    X(XFree)               \
    X(XGetInputFocus)      \
    X(XGetSelectionOwner)  \
    X(XGetWindowProperty)  \
    X(XInternAtom)         \
    X(XMatchVisualInfo)    \
    X(XOpenDisplay)        \
    X(XQueryTree)          \
    X(XRestackWindows)     \
    X(XSetErrorHandler)    \
    X(XSetInputFocus)      \
    X(XSync)

#define ZEPH_XEXT_CALLS(X) \
    X(XShapeCombineMask)   \
    X(XShapeCombineRectangles)

namespace zeph::platform::internal {

#define ZEPH_API_MEMBER(name) decltype(&::name) name = nullptr;

struct SdlApi {
    ZEPH_SDL_CALLS(ZEPH_API_MEMBER)
};

struct XlibApi {
    ZEPH_XLIB_CALLS(ZEPH_API_MEMBER)
    ZEPH_XEXT_CALLS(ZEPH_API_MEMBER)
};

#undef ZEPH_API_MEMBER

// Loads SDL once; false with the reason when the library or one of its
// functions is missing (later calls give the same answer).
bool LoadSdl(std::string& error);
// Loads Xlib and its shape extension once (SDL's own copy when SDL uses
// it); false when either is missing.
bool LoadXlib();

// The tables, valid after their load succeeded.
const SdlApi& Sdl();
const XlibApi& Xlib();

}  // namespace zeph::platform::internal
