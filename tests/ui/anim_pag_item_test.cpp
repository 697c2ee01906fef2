// `pagitem` with the test animation engine, and without one.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/ui/ui_fixture.h"
#include "ui/anim/pag_item.h"

namespace zeph::test {
namespace {

using ui::CBkPagItem;

// Every test gets a temporary resource folder holding a three-frame animation, and the engine
// folder is cleared, so the engine is found only if a test copies it into the resource folder.
class PagItemTest : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        Styles(R"(<class name="page" crbg="FFFFFF"/>)");
        // Three frames: red, green, blue.
        folder.Write("spin.pag", "FF0000\n00FF00\n0000FF\n");
        ui::ResourceLocator::Instance().SetFolder(WinFolder(folder.Path()));
        CBkPagItem::SetEngineFolder(std::nullopt);
    }
    // The engine folder is a class-wide setting, so it is cleared again here; otherwise a folder
    // set by one test would carry over into later ones.
    void TearDown() override { CBkPagItem::SetEngineFolder(std::nullopt); }

    // This places the engine in the resource folder, where the item looks for it when no engine
    // folder is set.
    void InstallEngine() {
        std::filesystem::copy_file(ZEPH_TEST_MORANTH, folder.Path() / "moranth.dll");
    }
    CBkPagItem* Load(std::string_view nodes, std::string_view file = "spin") {
        const std::string layout = Layer(
            "<body class=\"page\"><pagitem id=\"7\" pos=\"0,0,20,20\" offscreen=\"1\" "
            "pagfile=\"" +
            std::string(file) + "\">" + std::string(nodes) + "</pagitem></body>");
        // EXPECT rather than ASSERT is used because gtest's ASSERT macros only work in functions
        // returning void; a failed load then shows up as a null result.
        EXPECT_TRUE(view.LoadLayoutText(layout));
        view.SetAnimationTimeline(
            std::make_unique<ui::CBkAnimationTimelineManager>([this] { return now; }));
        return dynamic_cast<CBkPagItem*>(view.FindElementById(7));
    }
    void Advance(std::uint64_t ms) {
        now += ms;
        view.AnimationTimeline()->Tick();
    }

    TempDir folder;
    std::uint64_t now = 0;
    ui::CBkViewImpl view{ui::HostKind::ViewEx};
};

// Nodes are keyed by type: the one with no type is stored under 1, and it gets canInterrupt 1 and
// loop 0 when those are not given.
TEST_F(PagItemTest, NodesAreStoredByTypeWithTheirDefaults) {
    CBkPagItem* item = Load(R"(<animate_node startframe="0" endframe="2" durationms="200"/>
        <animate_node type="3" startframe="1" endframe="1" loop="1" caninterrupt="0" rgn="r1"/>)");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->PagFile(), "spin");
    ASSERT_EQ(item->Nodes().size(), 2u);
    const ui::PagNode& first = item->Nodes().at(1);
    EXPECT_EQ(first.endFrame, 2);
    EXPECT_EQ(first.durationMs, 200);
    EXPECT_EQ(first.canInterrupt, 1);
    EXPECT_EQ(first.loop, 0);
    const ui::PagNode& third = item->Nodes().at(3);
    EXPECT_EQ(third.canInterrupt, 0);
    EXPECT_EQ(third.loop, 1);
    EXPECT_EQ(third.rgn, "r1");
}

// The type 1 range, frames 0 to 2 over 200 ms, starts on the first render with frame 0 (red); 100
// ms shows frame 1 (green), and 250 ms, past the end, leaves the last frame (blue) and stops the
// play.
TEST_F(PagItemTest, PlaysTheFirstRangeOnTheTimeline) {
    InstallEngine();
    CBkPagItem* item = Load(R"(<animate_node startframe="0" endframe="2" durationms="200"/>)");
    ASSERT_NE(item, nullptr);
    platform::Bitmap b = Render(view, 60, 40);
    EXPECT_TRUE(item->HasEngine());
    EXPECT_TRUE(item->IsPlaying());
    EXPECT_EQ(b.Pixel(10, 10), kRed);
    // The item is only 20 x 20, so (30,10) lies outside it.
    EXPECT_EQ(b.Pixel(30, 10), kWhite);

    Advance(100);
    EXPECT_TRUE(view.IsDirty());
    Repaint(view, b);
    EXPECT_EQ(b.Pixel(10, 10), kGreen);

    Advance(150);
    Repaint(view, b);
    EXPECT_EQ(b.Pixel(10, 10), kBlue);
    EXPECT_FALSE(item->IsPlaying());
    EXPECT_EQ(view.AnimationTimeline()->HandlerCount(), 0u);
}

TEST_F(PagItemTest, ARangeThatMayNotBeInterruptedKeepsPlaying) {
    InstallEngine();
    CBkPagItem* item = Load(R"(<animate_node type="2" startframe="0" endframe="2" durationms="200"
        caninterrupt="0"/><animate_node type="4" startframe="2" endframe="2"/>)");
    ASSERT_NE(item, nullptr);
    Render(view, 60, 40);
    EXPECT_FALSE(item->IsPlaying());  // no range of type 1 to start with
    // A non-interruptible type 2 range starts; type 4 is refused while it plays, and type 9 fails
    // because no node has it.
    EXPECT_TRUE(item->Play(2));
    EXPECT_FALSE(item->Play(4));
    EXPECT_FALSE(item->Play(9));
    // After the full 200 ms the range has ended, so type 4 may start.
    Advance(200);
    EXPECT_TRUE(item->Play(4));
}

// In every case, whether the engine is missing, cannot be loaded, or has no file to play, the item
// reports no engine, refuses Play, and draws nothing.
TEST_F(PagItemTest, WithoutTheEngineTheElementIsEmpty) {
    struct Case {
        const char* what;
        std::function<void(const std::filesystem::path&)> prepare;
        const char* file;
    };
    const Case cases[] = {
        {"no engine", [](const auto&) {}, "spin"},
        {"not a shared object",
         [](const auto& dir) { std::ofstream(dir / "moranth.dll") << "MZ not for this system"; },
         "spin"},
        {"no animation file",
         [](const auto& dir) {
             std::filesystem::copy_file(ZEPH_TEST_MORANTH, dir / "moranth.dll");
         },
         "missing"},
    };
    for (const Case& c : cases) {
        // The previous case's engine file is removed first; removing a file that does not exist is
        // not an error for std::filesystem::remove.
        std::filesystem::remove(folder.Path() / "moranth.dll");
        c.prepare(folder.Path());
        CBkPagItem* item =
            Load(R"(<animate_node startframe="0" endframe="2" durationms="200"/>)", c.file);
        ASSERT_NE(item, nullptr) << c.what;
        const platform::Bitmap b = Render(view, 60, 40);
        EXPECT_FALSE(item->HasEngine()) << c.what;
        EXPECT_FALSE(item->Play(1)) << c.what;
        EXPECT_EQ(b.Pixel(10, 10), kWhite) << c.what;
    }
}

// Starting at frame 1 shows green, which proves the engine was loaded from the separate folder.
TEST_F(PagItemTest, EngineFolderCanBeSetApart) {
    TempDir engineFolder;
    std::filesystem::copy_file(ZEPH_TEST_MORANTH, engineFolder.Path() / "moranth.dll");
    CBkPagItem::SetEngineFolder(WinFolder(engineFolder.Path()));
    CBkPagItem* item = Load(R"(<animate_node startframe="1" endframe="2" durationms="200"/>)");
    ASSERT_NE(item, nullptr);
    const platform::Bitmap b = Render(view, 60, 40);
    EXPECT_EQ(b.Pixel(10, 10), kGreen);
}

}  // namespace
}  // namespace zeph::test
