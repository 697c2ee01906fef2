// Headless snapshots: one PNG when a window's content changes (throttled)
// and one when it closes.
#include <gtest/gtest.h>

#include <thread>

#include "platform/drawing/image.h"
#include "platform/windows/headless.h"
#include "tests/platform_ui/window_fixture.h"
#include "tests/support/temp_dir.h"

namespace zeph::platform {
namespace {

// Lists every entry in dir, or none if dir does not exist, sorted by path. The indexes used below
// rely on the names sorting in the order the files were written.
std::vector<std::filesystem::path> Pngs(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> out;
    if (std::filesystem::exists(dir)) {
        for (const auto& e : std::filesystem::directory_iterator(dir)) {
            out.push_back(e.path());
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

TEST(Snapshots, ChangesAndClosingWriteNumberedPictures) {
    InitWindowSystem(BackendKind::Headless);
    test::TempDir dir;
    const auto shots = dir.Path() / "shots";
    headless::SetSnapshotFolder(shots);
    Colorref color = MakeColorref(255, 0, 0);
    test::WindowLog log;
    log.answer = [&](WindowHandle h, std::uint32_t m, WParam, LParam) -> std::optional<LResult> {
        if (m != WM_PAINT) {
            return std::nullopt;
        }
        PaintScope ps(h);
        ps.Dc()->FillRect(GetClientRect(h), color);
        return 0;
    };
    const WindowHandle w = log.Create({0, 0, 30, 20});
    // The first paint writes the first picture.
    PumpPendingMessages();
    ASSERT_EQ(Pngs(shots).size(), 1u);

    // A change within the interval waits for it, then is written once.
    color = MakeColorref(0, 0, 255);
    InvalidateRect(w, nullptr);
    PumpPendingMessages();
    InvalidateRect(w, nullptr);
    PumpPendingMessages();
    // Both repaints fell inside the throttle interval, so neither has written a file yet.
    EXPECT_EQ(Pngs(shots).size(), 1u);
    // Waiting past kSnapshotIntervalMs lets the next pump write the pending change. Both
    // invalidations produce just one file.
    std::this_thread::sleep_for(std::chrono::milliseconds(headless::kSnapshotIntervalMs + 20));
    PumpPendingMessages();
    ASSERT_EQ(Pngs(shots).size(), 2u);
    auto second = DecodeImageFile(Pngs(shots)[1]);
    ASSERT_TRUE(second);
    // Pixels are ARGB here, so 0xFF0000FF is opaque blue, the colour of the second paint.
    EXPECT_EQ(second->Pixel(10, 10), 0xFF0000FFu);

    // Closing writes a picture at once, without pumping or waiting for the interval.
    DestroyWindow(w);
    const auto all = Pngs(shots);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_NE(all[2].filename().string().find("-w"), std::string::npos);
}

TEST(Snapshots, NoFolderNoFiles) {
    InitWindowSystem(BackendKind::Headless);
    // With the folder unset, creating, painting and destroying a window must not set one.
    headless::SetSnapshotFolder(std::nullopt);
    test::WindowLog log;
    const WindowHandle w = log.Create({0, 0, 10, 10});
    PumpPendingMessages();
    DestroyWindow(w);
    EXPECT_FALSE(headless::SnapshotFolder().has_value());
}

}  // namespace
}  // namespace zeph::platform
