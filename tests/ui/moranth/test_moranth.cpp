// An animation engine for the tests. Its animation files hold one colour per
// line ("RRGGBB"), one frame each; a frame is drawn as that colour over the
// whole picture. A range of frames is played evenly over its duration.
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "ui/anim/moranth.h"

namespace {

// Keeps the low byte of each UTF-16 unit, up to the terminating zero.
std::string Narrow(const char16_t* text) {
    std::string out;
    for (; *text != 0; ++text) {
        out.push_back(static_cast<char>(*text));  // test paths are ASCII
    }
    return out;
}

// The functions below cast an IPagEngine* back to Engine, so they only work on engines created by
// MoranthGetClassObject.
struct Engine : IPagEngine {
    std::vector<std::uint32_t> colours;
    IPagItemCallBack callback{};
    PagRange range{};
    int frame = 0;
    int elapsed = 0;
    bool playing = false;

    // FrameReady is sent only when the frame changes.
    void Show(int f) {
        if (f != frame) {
            frame = f;
            callback.FrameReady(callback.context);
        }
    }
};

int Open(IPagEngine* self, const char16_t* file, int, int, const IPagItemCallBack* callback) {
    auto* e = static_cast<Engine*>(self);
    std::ifstream in(Narrow(file));
    std::string line;
    while (std::getline(in, line)) {
        if (line.size() >= 6) {
            // The first six characters are read as hex and made opaque; shorter lines are skipped.
            e->colours.push_back(0xFF000000u | std::stoul(line.substr(0, 6), nullptr, 16));
        }
    }
    e->callback = *callback;
    // A file that gave no colour counts as a failed open.
    return e->colours.empty() ? 0 : 1;
}

void Play(IPagEngine* self, const PagRange* range) {
    auto* e = static_cast<Engine*>(self);
    e->range = *range;
    e->elapsed = 0;
    e->playing = true;
    // -1 matches no frame, so Show always reports the start frame.
    e->frame = -1;
    e->Show(range->startFrame);
}

void Advance(IPagEngine* self, int ms) {
    auto* e = static_cast<Engine*>(self);
    if (!e->playing) {
        return;
    }
    const PagRange& r = e->range;
    const int frames = r.endFrame - r.startFrame;
    e->elapsed += ms;
    // A zero duration always ends here, loop or not.
    if (e->elapsed >= r.durationMs) {
        if (r.loop != 0 && r.durationMs > 0) {
            e->elapsed %= r.durationMs;
        } else {
            e->playing = false;
            e->Show(r.endFrame);
            e->callback.PlayEnded(e->callback.context, r.type);
            return;
        }
    }
    // Frames are spread evenly over the duration: start 0, end 10, 1000 ms, 250 ms elapsed gives 0
    // + 250 * 10 / 1000 = 2.
    e->Show(r.startFrame + (r.durationMs > 0 ? e->elapsed * frames / r.durationMs : frames));
}

int Render(IPagEngine* self, std::uint32_t* pixels, int width, int height, int stride) {
    auto* e = static_cast<Engine*>(self);
    // Before Play or past the colours read, nothing is drawn and 0 is returned.
    if (e->frame < 0 || e->frame >= static_cast<int>(e->colours.size())) {
        return 0;
    }
    for (int y = 0; y < height; ++y) {
        // The stride is in bytes, so each row is found through a byte pointer.
        std::uint32_t* row = reinterpret_cast<std::uint32_t*>(reinterpret_cast<char*>(pixels) +
                                                              static_cast<long>(y) * stride);
        std::fill(row, row + width, e->colours[static_cast<std::size_t>(e->frame)]);
    }
    return 1;
}

void Release(IPagEngine* self) {
    delete static_cast<Engine*>(self);
}

const IPagEngineTable kTable = {Open, Play, Advance, Render, Release};

}  // namespace

extern "C" __attribute__((visibility("default"))) int MoranthGetClassObject(const char16_t* classId,
                                                                            IPagEngine** out) {
    // Any other class id gets 1 and *out is left as it was; 0 means *out holds a new engine, freed
    // by Release.
    if (std::u16string(classId) != MORANTH_CLASS_ID) {
        return 1;
    }
    auto* e = new Engine;
    e->table = &kTable;
    *out = e;
    return 0;
}
