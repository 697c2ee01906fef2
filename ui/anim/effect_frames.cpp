// Effect window arithmetic.
#include "ui/anim/effect_frames.h"

#include <algorithm>

namespace zeph::ui::effect {

namespace {

// One timing, period in ms and frame count, for each direction of a kind.
struct KindTiming {
    EffectTiming opening;
    EffectTiming closing;
};

// Timings by kind; kinds 3 and 4 have cross effects handled below.
constexpr KindTiming kKindTimings[kKindCount] = {
    {{15, 12}, {15, 12}}, {{15, 10}, {15, 8}},  {{20, 12}, {20, 12}}, {{15, 10}, {20, 6}},
    {{15, 10}, {15, 8}},  {{10, 16}, {10, 16}}, {{15, 8}, {15, 8}},
};

// Guards every index into kKindTimings and every switch on kind.
bool ValidKind(int kind) {
    return kind >= 0 && kind < kKindCount;
}

// Negative sizes become 0 and the opacity is clamped into a byte.
FrameContent Picture(int w, int h, int opacity) {
    return {FrameContent::What::Picture, std::max(w, 0), std::max(h, 0),
            static_cast<std::uint8_t>(std::clamp(opacity, 0, 255))};
}

FrameContent Light(int w, int h) {
    return {FrameContent::What::Light, std::max(w, 0), std::max(h, 0), 255};
}

}  // namespace

// Only the values 0, 5 and 6 name a play type; any other gives nullopt.
std::optional<PlayType> PlayTypeOf(int value) {
    switch (value) {
        case 0:
            return PlayType::Closing;
        case 5:
            return PlayType::Opening;
        case 6:
            return PlayType::Minimising;
        default:
            return std::nullopt;
    }
}

void ApplyOpeningTiming(int kind, EffectTimings& timings) {
    if (!ValidKind(kind)) {
        return;
    }
    timings.opening = kKindTimings[kind].opening;
    // Kind 3 also replaces the closing timing, with 20 ms and 6 frames; the other kinds leave it
    // as it was.
    if (kind == 3) {
        timings.closing = kKindTimings[3].closing;
    }
}

void ApplyClosingTiming(int kind, EffectTimings& timings) {
    if (!ValidKind(kind)) {
        return;
    }
    if (kind == 4) {
        // Closing kind 4 runs over the opening count: it sets that instead.
        timings.opening = kKindTimings[4].opening;
        return;
    }
    timings.closing = kKindTimings[kind].closing;
    if (kind == 3) {
        timings.opening = kKindTimings[3].opening;
    }
}

// Target (0, 0, 200, 100): g = (-4, -4, 204, 104), W = 208, H = 108, SW = 52, SH = 27; the window
// is 260 x 135 from (-30, -17), with 26 spare pixels on each side and 13 above, 14 below.
EffectLayout LayoutFor(const Rect& target) {
    const Rect g{target.left - kPictureMargin, target.top - kPictureMargin,
                 target.right + kPictureMargin, target.bottom + kPictureMargin};
    const int w = g.Width();
    const int h = g.Height();
    const int sw = w / 4;
    const int sh = h / 4;
    return {g, Rect::FromSize(g.left - w / 8, g.top - h / 8, w + sw, h + sh), sw, sh};
}

int OpeningOpacity(int p, int n) {
    if (n <= 0 || p > n) {
        return 0;
    }
    // The percentage is truncated first: p = 3, n = 7 gives 42 * 240 / 100 = 100, and p = 5, n =
    // 10 gives 120.
    return (p * 100 / n) * 240 / 100;
}

int ClosingOpacity(int p, int m) {
    if (m <= 0 || p > m) {
        return 0;
    }
    // At p = m this is 255 - 240 = 15; p = 0 gives 255.
    return 255 - (p * 100 / m) * 240 / 100;
}

FrameContent OpeningFrame(int kind, int p, const FrameBasis& b) {
    const int n = b.n;
    if (!ValidKind(kind) || n <= 0) {
        return {};
    }
    const int a = OpeningOpacity(p, n);
    switch (kind) {
        case 0:
            return Picture(p * b.w / n, p * b.h / n, a);
        case 1:
            return Picture(b.w, p * b.h / n, a);
        case 2:
            return Picture(b.w, b.h, a);
        case 3:
            // Kind 3 starts with the spares added, W + SW by H + SH, and shrinks to W by H at p =
            // N.
            return Picture(b.w + b.sw - p * b.sw / n, b.h + b.sh - p * b.sh / n, a);
        case 4:
            return Picture(p * b.w / n, b.h, a);
        case 5:
            // A line of light first, then the picture opens from it.
            if (p <= 12) {
                return Light(p * (b.w + b.sw) / 13, kLightHeight);
            }
            // With N = 16, as kind 5's opening timing gives, the light widens over p = 0 to 12,
            // reaching 12 / 13 of W + SW, then the picture's height runs from 0 at p = 13 to H at
            // p = 16.
            return Picture(b.w, n > 13 ? (p - 13) * b.h / (n - 13) : b.h, 255);
        case 6:
            // The picture grows from half its size plus 4 to its full size plus 4.
            return Picture(b.w / 2 + p * (b.w / 2) / n + 4, b.h / 2 + p * (b.h / 2) / n + 4, a);
        default:
            return {};
    }
}

FrameContent ClosingFrame(int kind, int p, const FrameBasis& b) {
    const int n = b.n;
    const int m = b.m;
    // Most closing shapes run over the opening count.
    if (!ValidKind(kind) || n <= 0 || m <= 0) {
        return {};
    }
    const int a = ClosingOpacity(p, m);
    switch (kind) {
        case 0:
            return Picture(b.w - p * b.w / n, b.h - p * b.h / n, a);
        case 1:
            return Picture(b.w, b.h - p * b.h / n, a);
        case 2:
            return Picture(b.w, b.h, a);
        case 3:
            // Kind 3 grows by the spares over the closing count M.
            return Picture(b.w + p * b.sw / m, b.h + p * b.sh / m, a);
        case 4:
            return Picture(b.w - p * b.w / n, b.h, a);
        case 5: {
            // The picture closes to a line of light, which then shrinks.
            const int last = n - 13;
            if (p < last) {
                return Picture(b.w, b.h - p * b.h / last, 255);
            }
            return Light((b.w + b.sw) - (p - std::max(last, 0)) * b.w / 13, kLightHeight);
        }
        case 6:
            return Picture(b.w - p * (b.w / 2) / n, b.h - p * (b.h / 2) / n, a);
        default:
            return {};
    }
}

std::optional<Rect> PanelRect(const Rect& screen, const Rect& work) {
    struct Side {
        int depth;
        Rect panel;
    };
    // The bottom first: on a tie it is the likelier place of a panel.
    const Side sides[] = {
        {screen.bottom - work.bottom, {work.left, work.bottom, work.right, screen.bottom}},
        {work.left - screen.left, {screen.left, work.top, work.left, work.bottom}},
        {screen.right - work.right, {work.right, work.top, screen.right, work.bottom}},
        {work.top - screen.top, {work.left, screen.top, work.right, work.top}},
    };
    const Side* best = nullptr;
    for (const Side& s : sides) {
        // Strict > keeps the earlier side on a tie, in the order bottom, left, right, top; sides
        // of depth 0 or less never count.
        if (s.depth > 0 && (best == nullptr || s.depth > best->depth)) {
            best = &s;
        }
    }
    if (best == nullptr) {
        return std::nullopt;
    }
    return best->panel;
}

Point MinimiseDrift(const Rect& effect, const std::optional<Rect>& panel, const Rect& work) {
    if (!panel) {
        return {};
    }
    const Rect& t = *panel;
    // Each branch matches one side of the panel that PanelRect builds: left, right, then top and
    // bottom, which both share the work area's right edge. The drift is truncated toward zero: a
    // bottom panel with work.bottom 1040 and effect.top 400 gives 640 / 18 = 35 per step.
    if (work.left == t.right && work.bottom == t.bottom) {
        return {(work.left - effect.left) / kMinimiseSteps, 0};
    }
    if (work.right == t.left && work.bottom == t.bottom) {
        return {(work.right - effect.left) / kMinimiseSteps, 0};
    }
    if (work.right == t.right) {
        if (work.top == t.bottom) {
            return {0, (work.top - effect.top) / kMinimiseSteps};
        }
        if (work.bottom == t.top) {
            return {0, (work.bottom - effect.top) / kMinimiseSteps};
        }
    }
    return {};
}

Size MinimiseStepSize(Size current) {
    // Integer division: 360 becomes 340, while a side under 18 pixels does not shrink.
    return {current.cx - current.cx / kMinimiseSteps, current.cy - current.cy / kMinimiseSteps};
}

int MinimiseOpacity(int p) {
    // p * 80 / 18 is integer division before the double: p = 9 gives 60 percent, p = 18 gives 20.
    const double percent = 100 - p * 80 / kMinimiseSteps;
    return std::clamp(static_cast<int>(percent * 2.55), 0, 255);
}

Region RoundedRegion(Size size) {
    const int w = size.cx;
    const int h = size.cy;
    Region region;
    if (w <= 0 || h <= 0) {
        return region;
    }
    // The corner's 2 x 2 square and the next pixel along each edge: rows
    // nearest the corner lose 3, 2 and 1 pixels (the picture's staircase).
    for (int row = 0; row < 3 && row < (h + 1) / 2; ++row) {
        const int cut = 3 - row;
        region.Add({cut, row, w - cut, row + 1});
        // For odd heights the middle row mirrors onto itself; this keeps it from being added
        // twice.
        if (h - 1 - row != row) {
            region.Add({cut, h - 1 - row, w - cut, h - row});
        }
    }
    // Rows 3 to h - 4 are full width; up to h = 6 the loop's rows already cover every row.
    if (h > 6) {
        region.Add({0, 3, w, h - 3});
    }
    return region;
}

}  // namespace zeph::ui::effect
