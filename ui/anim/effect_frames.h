// The arithmetic of window effects: where the effect window goes, the
// timing and the shape of each frame by kind, the opacities, and the
// minimising frames' shrinking and drift. Integer arithmetic with
// multiplication before division, as the frames must come out exactly.
// Any thread.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/drawing/draw_geometry.h"

namespace zeph::ui::effect {

using platform::Point;
using platform::Rect;
using platform::Region;
using platform::Size;

// Play types of PlayEffect.
enum class PlayType : int {
    Closing = 0,
    Opening = 5,
    Minimising = 6,
};
std::optional<PlayType> PlayTypeOf(int value);

// The picture's transparent margin around the screen.
inline constexpr int kPictureMargin = 4;
inline constexpr int kKindCount = 7;

struct EffectTiming {
    int periodMs = 15;
    int frames = 10;
    friend bool operator==(const EffectTiming&, const EffectTiming&) = default;
};

struct EffectTimings {
    EffectTiming opening{15, 10};
    EffectTiming closing{15, 8};
};

// Kinds 3 and 4 also change the other direction's timing; kinds outside
// 0-6 change nothing.
void ApplyOpeningTiming(int kind, EffectTimings& timings);
void ApplyClosingTiming(int kind, EffectTimings& timings);

// The picture of a target window and the effect window around it.
struct EffectLayout {
    Rect grown;       // the target's window rectangle grown by the margin (W x H)
    Rect window;      // the effect window: (W + SW) x (H + SH), about centred on it
    int spareWidth;   // SW = W / 4
    int spareHeight;  // SH = H / 4
};
EffectLayout LayoutFor(const Rect& targetWindowRect);

// What one frame shows, centred in the effect window.
struct FrameContent {
    enum class What { Nothing, Picture, Light };
    What what = What::Nothing;
    int width = 0;
    int height = 0;
    std::uint8_t opacity = 0;
    friend bool operator==(const FrameContent&, const FrameContent&) = default;
};

// The sizes a frame is computed from: W x H the picture (grown target), SW,
// SH the spares, N and M the opening and closing frame counts in force.
struct FrameBasis {
    int w = 0;
    int h = 0;
    int sw = 0;
    int sh = 0;
    int n = 0;
    int m = 0;
};

// Step p (0 = the paint at creation) of an opening or closing effect.
FrameContent OpeningFrame(int kind, int p, const FrameBasis& basis);
FrameContent ClosingFrame(int kind, int p, const FrameBasis& basis);

// Opening: rises to 240 at p = N; closing: falls to 15 at p = M; 0 past the
// last frame.
int OpeningOpacity(int p, int n);
int ClosingOpacity(int p, int m);

// Height of the light line of kind 5.
inline constexpr int kLightHeight = 7;

// ---------------------------------------------------------------- minimising

inline constexpr int kMinimiseSteps = 18;
inline constexpr int kMinimisePeriodMs = 30;
// The step at which the screen itself is minimised.
inline constexpr int kMinimiseHideStep = 9;

// The desktop panel that windows minimise to: the widest strip of the
// screen that the work area leaves out, spanning the work area's side, or
// nothing when the work area is the whole screen.
std::optional<Rect> PanelRect(const Rect& screen, const Rect& workArea);
// The per-step drift of the effect window towards the panel.
Point MinimiseDrift(const Rect& effectWindow, const std::optional<Rect>& panel,
                    const Rect& workArea);
// The size after one step: each side less 1/18 of itself.
Size MinimiseStepSize(Size current);
// (100 - p * 80 / 18) * 2.55, truncated.
int MinimiseOpacity(int p);

// The rounded window region of an effect window: the rectangle less, at
// each corner, the 2 x 2 square and the next pixel along both edges.
Region RoundedRegion(Size size);

}  // namespace zeph::ui::effect
