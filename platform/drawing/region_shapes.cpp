// Rounded-rectangle and opaque-pixel regions.
#include "platform/drawing/region_shapes.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace zeph::platform {

// Builds the shape as one-pixel rows for each rounded band plus one rectangle between them. The
// ellipse size is clamped to the rectangle, and a and b are its semi-axes. If either is below 1,
// the plain rectangle is returned.
Region RoundRectRegion(const Rect& rect, int ellipseWidth, int ellipseHeight) {
    Region region = Region::Exact();
    if (rect.IsEmpty()) {
        return region;
    }
    const double a = std::min(ellipseWidth, rect.Width()) / 2.0;
    const double b = std::min(ellipseHeight, rect.Height()) / 2.0;
    // `band` is the number of whole rows in each rounded band. For example, ellipseHeight 9 gives
    // b = 4.5 and band = 4.
    const int band = static_cast<int>(std::floor(b));
    if (a < 1 || b < 1) {
        region.Add(rect);
        return region;
    }
    // Inset of each row of the top band; the bottom band mirrors it.
    std::vector<int> insets;
    for (int y = 0; y < band; ++y) {
        // `dy` is the distance from the row's centre to the ellipse centre, and `half` is the
        // ellipse's half-width there. With a = b = 4, row 0 has dy = 3.5, half ≈ 1.94 and inset 2,
        // while row 3 has dy = 0.5, half ≈ 3.97 and inset 0.
        const double dy = b - (y + 0.5);
        const double half = a * std::sqrt(std::max(0.0, 1.0 - (dy * dy) / (b * b)));
        int inset = static_cast<int>(std::lround(a - half));
        // The top row loses at least one pixel at each end even when rounding says 0. For example,
        // a = b = 1 gives half ≈ 0.87 and lround(0.13) = 0, which is raised to 1.
        if (y == 0) {
            inset = std::max(inset, 1);
        }
        insets.push_back(inset);
    }
    auto addRow = [&](int y, int inset) {
        region.Add(Rect{rect.left + inset, y, rect.right - inset, y + 1});
    };
    for (int y = 0; y < band; ++y) {
        addRow(rect.top + y, insets[static_cast<std::size_t>(y)]);
    }
    region.Add(Rect{rect.left, rect.top + band, rect.right, rect.bottom - band});
    // The bottom band mirrors the top: row bottom - 1 - y reuses the inset of top row y.
    for (int y = 0; y < band; ++y) {
        addRow(rect.bottom - 1 - y, insets[static_cast<std::size_t>(y)]);
    }
    return region;
}

namespace {

// Half-open run [left, right) of qualifying pixels in one row; equality lets whole rows of spans
// be compared.
struct Span {
    int left;
    int right;
    friend bool operator==(const Span&, const Span&) = default;
};

}  // namespace

// Scans each row into runs of pixels whose alpha (the top byte) reaches minAlpha. Consecutive rows
// with identical runs grow one band, which is emitted as rectangles when a row differs and once
// more at the end. Transparent rows have no runs, so they add nothing.
Region OpaqueRegion(const Bitmap& picture, std::uint8_t minAlpha) {
    Region region = Region::Exact();
    std::vector<Span> open;  // spans of the band being grown
    int bandTop = 0;
    auto flush = [&](int bandBottom) {
        for (const Span& s : open) {
            region.Add(Rect{s.left, bandTop, s.right, bandBottom});
        }
    };
    std::vector<Span> row;
    for (int y = 0; y < picture.Height(); ++y) {
        row.clear();
        const std::uint32_t* pixels = picture.Row(y);
        for (int x = 0; x < picture.Width();) {
            if ((pixels[x] >> 24) < minAlpha) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < picture.Width() && (pixels[x] >> 24) >= minAlpha) {
                ++x;
            }
            row.push_back({start, x});
        }
        // For example, if rows 0 to 2 have the span {2, 6} and row 3 has {2, 7}, then at y = 3 the
        // band gives Rect{2, 0, 6, 3} and a new band starts.
        if (row != open) {
            flush(y);
            open = row;
            bandTop = y;
        }
    }
    flush(picture.Height());
    return region;
}

// Marks pixels inside the region in a byte mask, then sets every unmarked pixel to 0, which is
// fully transparent in premultiplied ARGB.
void ClearOutside(Bitmap& bitmap, const Region& region) {
    const int w = bitmap.Width();
    const int h = bitmap.Height();
    if (w <= 0 || h <= 0) {
        return;
    }
    std::vector<std::uint8_t> inside(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
    for (const Rect& piece : region.Rects()) {
        // Clipping to the bitmap keeps region pieces that reach outside it from writing past the
        // mask.
        const Rect r = piece.Intersect(Rect{0, 0, w, h});
        for (int y = r.top; y < r.bottom; ++y) {
            std::fill_n(inside.begin() + static_cast<std::ptrdiff_t>(y) * w + r.left, r.Width(), 1);
        }
    }
    for (int y = 0; y < h; ++y) {
        std::uint32_t* row = bitmap.Row(y);
        const std::uint8_t* keep = inside.data() + static_cast<std::ptrdiff_t>(y) * w;
        for (int x = 0; x < w; ++x) {
            if (keep[x] == 0) {
                row[x] = 0;
            }
        }
    }
    bitmap.MarkDirty();
}

}  // namespace zeph::platform
