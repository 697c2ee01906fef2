// Image decoding: PNG through cairo's own reader, which hands out the
// premultiplied ARGB words bitmaps hold; every other format through
// gdk-pixbuf, which hands out straight (non-premultiplied) RGBA bytes.
// The UI's pictures are PNG, and gdk-pixbuf's set-up (its loader list and
// modules) would cost the first window several milliseconds.
#include "platform/drawing/image.h"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>

namespace zeph::platform {

namespace {

// Converts an 8-bit-per-sample RGB pixbuf into a premultiplied ARGB bitmap. A null pixbuf, another
// colorspace or sample depth, an empty size, too few channels or a bitmap that comes out empty all
// give nullopt.
std::optional<Bitmap> FromPixbuf(GdkPixbuf* pixbuf) {
    if (pixbuf == nullptr || gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB ||
        gdk_pixbuf_get_bits_per_sample(pixbuf) != 8) {
        return std::nullopt;
    }
    const int width = gdk_pixbuf_get_width(pixbuf);
    const int height = gdk_pixbuf_get_height(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
    const int rowstride = gdk_pixbuf_get_rowstride(pixbuf);
    // A pixel with alpha needs at least 4 bytes and one without needs at least 3; with fewer, the
    // reads of src[2] or src[3] would run past the pixel.
    if (width <= 0 || height <= 0 || channels < (alpha ? 4 : 3)) {
        return std::nullopt;
    }
    Bitmap bitmap(width, height);
    if (bitmap.IsEmpty()) {
        return std::nullopt;
    }
    const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
    for (int y = 0; y < height; ++y) {
        // Rows are stepped by rowstride, not by width * channels, because a pixbuf row can end in
        // padding.
        const guchar* src = pixels + static_cast<std::ptrdiff_t>(y) * rowstride;
        std::uint32_t* dst = bitmap.Row(y);
        for (int x = 0; x < width; ++x, src += channels) {
            // With no alpha channel, every pixel is opaque, so premultiplying leaves its colour as
            // it is: c = 200 with a = 255 gives (51000 + 127) / 255 = 200. With a = 128 it gives
            // (25600 + 127) / 255 = 100, the nearest value to 100.39.
            const unsigned a = alpha ? src[3] : 255;
            // Rounded premultiplication: (c * a + 127) / 255.
            auto pre = [a](unsigned c) { return (c * a + 127) / 255; };
            // The pixbuf's R, G, B bytes go to bits 16, 8 and 0, under alpha in bits 24 to 31,
            // making the 0xAARRGGBB word the bitmap holds.
            dst[x] = (a << 24) | (pre(src[0]) << 16) | (pre(src[1]) << 8) | pre(src[2]);
        }
    }
    // The pixels were written straight through Row pointers, so the bitmap is marked dirty once,
    // after the last row.
    bitmap.MarkDirty();
    return bitmap;
}

// Cursor over the PNG bytes not yet handed to cairo; each read takes its bytes from the front.
struct PngReader {
    std::span<const std::uint8_t> rest;
};

// Cairo's read callback copies exactly `length` bytes. When fewer remain, it returns a read error
// instead of a short copy, so a truncated PNG fails to decode.
cairo_status_t ReadPng(void* closure, unsigned char* data, unsigned int length) {
    auto* reader = static_cast<PngReader*>(closure);
    if (reader->rest.size() < length) {
        return CAIRO_STATUS_READ_ERROR;
    }
    std::memcpy(data, reader->rest.data(), length);
    reader->rest = reader->rest.subspan(length);
    return CAIRO_STATUS_SUCCESS;
}

std::optional<Bitmap> DecodePng(std::span<const std::uint8_t> bytes) {
    PngReader reader{bytes};
    // Cairo returns a surface here even when decoding fails, in an error state, so its status
    // decides the result and it is destroyed on every path.
    cairo_surface_t* png = cairo_image_surface_create_from_png_stream(ReadPng, &reader);
    std::optional<Bitmap> result;
    if (cairo_surface_status(png) == CAIRO_STATUS_SUCCESS) {
        // Cairo requires a flush before the image data is read directly.
        cairo_surface_flush(png);
        const int width = cairo_image_surface_get_width(png);
        const int height = cairo_image_surface_get_height(png);
        const cairo_format_t format = cairo_image_surface_get_format(png);
        Bitmap bitmap(width, height);
        // Only the two 32-bit formats have the bitmap's word layout; a PNG decoded to any other
        // format gives nullopt.
        if (!bitmap.IsEmpty() && (format == CAIRO_FORMAT_ARGB32 || format == CAIRO_FORMAT_RGB24)) {
            const unsigned char* pixels = cairo_image_surface_get_data(png);
            const int stride = cairo_image_surface_get_stride(png);
            // RGB24 leaves the top byte undefined: opaque it is.
            const std::uint32_t opaque = format == CAIRO_FORMAT_RGB24 ? 0xFF000000u : 0;
            for (int y = 0; y < height; ++y) {
                // Rows are found by cairo's stride, which can be larger than width * 4.
                const auto* src = reinterpret_cast<const std::uint32_t*>(
                    pixels + static_cast<std::ptrdiff_t>(y) * stride);
                std::uint32_t* dst = bitmap.Row(y);
                std::transform(src, src + width, dst,
                               [opaque](std::uint32_t p) { return p | opaque; });
            }
            bitmap.MarkDirty();
            result = std::move(bitmap);
        }
    }
    cairo_surface_destroy(png);
    return result;
}

// Matches the 8-byte PNG signature at the start. The lambda compares bytes as unsigned because
// `char` may be signed, and then the 0x89 byte of the literal would never equal the input byte.
bool IsPng(std::span<const std::uint8_t> bytes) {
    static constexpr std::string_view kSignature = "\x89PNG\r\n\x1a\n";
    return bytes.size() >= kSignature.size() &&
           std::equal(kSignature.begin(), kSignature.end(), bytes.begin(),
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

}  // namespace

// Empty input gives nullopt. Input with the PNG signature goes only to cairo and is not retried
// with gdk-pixbuf; anything else is fed to a gdk-pixbuf loader in a single write.
std::optional<Bitmap> DecodeImage(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) {
        return std::nullopt;
    }
    if (IsPng(bytes)) {
        return DecodePng(bytes);
    }
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    GError* error = nullptr;
    // Only success or failure is used, so any GError is freed at once and reset so that the close
    // call can report its own.
    bool ok = gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), &error) != 0;
    if (error != nullptr) {
        g_error_free(error);
        error = nullptr;
    }
    // Closing is required even after a failed write.
    ok = (gdk_pixbuf_loader_close(loader, &error) != 0) && ok;
    if (error != nullptr) {
        g_error_free(error);
    }
    std::optional<Bitmap> result;
    if (ok) {
        // The loader may have no pixbuf, which FromPixbuf turns into nullopt. The pixbuf belongs
        // to the loader, so it is converted before the loader is released.
        result = FromPixbuf(gdk_pixbuf_loader_get_pixbuf(loader));
    }
    g_object_unref(loader);
    return result;
}

// Reads the whole file into memory and decodes it. A file that cannot be opened gives nullopt, and
// an empty one gives nullopt through DecodeImage's empty check.
std::optional<Bitmap> DecodeImageFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    return DecodeImage(bytes);
}

}  // namespace zeph::platform
