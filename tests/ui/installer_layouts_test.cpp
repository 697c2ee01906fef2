// The installer's own layouts (11001-11008) with the program's definition set
// and with the sample packet's: every layout loads, every skin, class and
// string it names resolves to something that draws, the screens' run-time
// names too, and key elements sit where the screens expect them.
#include <tinyxml2.h>

#include <functional>
#include <set>

#include "tests/ui/ui_fixture.h"
#include "ui/program_resources.h"

namespace zeph::ui {
namespace {

using platform::Bitmap;
using platform::Rect;
using platform::Size;

// Pairs the name printed in test names and failure messages with the definition set that SetUp
// loads for that instance.
struct DefinitionSet {
    const char* name;
    test::InstallerSet set;
};
// Each InstallerLayouts test runs once per entry, so every check below must hold with the
// program's definitions and with the sample packet's alike.
constexpr DefinitionSet kSets[] = {
    {"program", test::InstallerSet::Program},
    {"packet", test::InstallerSet::SamplePacket},
};
// gtest finds this overload by argument-dependent lookup, so a failing parameterised test prints
// the set's name rather than the struct's raw bytes.
void PrintTo(const DefinitionSet& set, std::ostream* os) {
    *os << set.name;
}

// One layout resource: its number, the host kind the view is built with, and the layer width and
// height its markup must declare.
struct LayoutInfo {
    int number;
    HostKind kind;
    int width;
    int height;
};
// Both suites walk this table. KeyElementsSitWhereTheScreensExpectThem lays each layout out at
// exactly this width x height, so the rects in kPlaced are only valid at these sizes; for example,
// 11001's banner ends at y 224 and its bottom panel fills the remaining 314 - 224 = 90 rows.
constexpr LayoutInfo kLayouts[] = {
    {11001, HostKind::ViewEx, 458, 314},  // main window
    {11002, HostKind::ViewEx, 458, 50},   // install-path strip
    {11003, HostKind::View, 354, 180},    // message box
    {11004, HostKind::View, 354, 180},    // exit confirmation
    {11005, HostKind::View, 387, 512},    // recommendation pop-up
    {11006, HostKind::ViewEx, 602, 402},  // partner start screen
    {11008, HostKind::ViewEx, 380, 120},  // component toast
};

// Skins the screens and the engine name in code rather than in markup, with
// the size a picture must have where the layout implies one ({} = any).
struct NamedSkin {
    // Looked up with GetSkin, so it must match a skin name in the loaded definitions exactly.
    const char* name;
    // A default-constructed size has cx 0, which ExpectDraws takes as "any size": the height is
    // then not checked either.
    Size size;
};
// The comments give the pos string the size comes from: "-45,15,-32,27" spans -32 - (-45) = 13 by
// 27 - 15 = 12, so minimize_new must be exactly 13 x 12. The banners at 458 x 224 fill 11001's
// banner element, and the 602 x 402 pictures fill the grown window.
constexpr NamedSkin kRuntimeSkins[] = {
    {"mainbg_banner0", {458, 224}},
    {"mainbg_banner1", {458, 224}},
    {"mainbg_banner2", {458, 224}},
    {"mainbg_banner3", {458, 224}},
    {"mainbg_error", {458, 224}},
    // the window grown by 144 x 88, and the partner start screen
    {"mainbg_new", {602, 402}},
    {"mainbg_error_new", {602, 402}},
    {"aladdin_mainbg_new", {602, 402}},
    {"aladdin_common_install_ui", {602, 402}},
    {"aladdin_error_ui", {602, 402}},
    {"downloader_progressbar", {602, 402}},
    {"downloader_error", {602, 402}},
    {"minimize_new", {13, 12}},  // "-45,15,-32,27"
    {"close_new", {12, 12}},     // "-24,15,-12,27"
    {"expand_arrow_up", {10, 10}},
    {"messagebox_install_logo", {70, 16}},  // "10,7,80,23"
    {"circle_blue_tick", {48, 48}},
    {"circle_blue_i", {48, 48}},
    {"circle_red_exclamation", {48, 48}},
    // shadows: dlg_shadow is cut into (width - 2) / 2 = 4-pixel pieces
    {"dlg_shadow", {10, 10}},
    {"cnm_showdow", {}},
    {"white_light", {}},
    {"cmn_checkbox", {13, 13}},
    {"cmn_checkbox_check", {13, 13}},
    {"cmn_radio", {13, 13}},
    {"cmn_radio_check", {13, 13}},
    {"bk_scroll_bar", {}},
    {"bk_scroll_bg", {}},
};
// Class names the screens assign at run time; unlike the skins, they are only checked for
// existence in the style pool, and any skin they name is not checked.
constexpr const char* kRuntimeClasses[] = {"error_page_text_foot_new", "lite_msg_boxtext_explain"};

// Skin and class names a layout's markup uses.
struct MarkupNames {
    // Sets remove duplicates, so a skin used by many elements is checked and reported once per
    // layout.
    std::set<std::string> skins;
    std::set<std::string> classes;
};
// Walks siblings in a loop and children by recursion, so starting at the root element it reaches
// every element of the document. Attributes that are missing or empty are skipped because they
// name nothing to resolve.
void CollectNames(const tinyxml2::XMLElement* e, MarkupNames& names) {
    for (; e != nullptr; e = e->NextSiblingElement()) {
        // Only these six attributes are treated as skin references; a skin named under any other
        // attribute is not collected and so not checked.
        for (const char* attribute : {"skin", "bgskin", "posskin", "ico", "mask", "frame"}) {
            if (const char* v = e->Attribute(attribute); v != nullptr && *v != '\0') {
                names.skins.insert(v);
            }
        }
        // Classes go in their own set because they resolve through BkStylePool; the skin a class
        // names is added to the skins later, in the test itself.
        if (const char* v = e->Attribute("class"); v != nullptr && *v != '\0') {
            names.classes.insert(v);
        }
        // Recursion depth equals the markup's nesting depth.
        CollectNames(e->FirstChildElement(), names);
    }
}

// Pre-order walk: the element is visited before its children. It descends only where IsContainer
// is true and then treats the element as a CBkDialog, so it relies on every container being one.
template <typename Visit>
void ForEachElement(CBkWindow& element, const Visit& visit) {
    visit(element);
    if (element.IsContainer()) {
        for (const auto& child : static_cast<CBkDialog&>(element).Children()) {
            ForEachElement(*child, visit);
        }
    }
}

// Reads the raw XML resource, so the test parses the same bytes the view loads but with its own
// parser. A missing resource yields an empty string, which the caller asserts against.
std::string ProgramLayout(int number) {
    auto bytes = FindProgramResource("XML", number);
    return bytes ? std::string(reinterpret_cast<const char*>(bytes->data()), bytes->size()) : "";
}

class InstallerLayouts : public test::UiTest, public ::testing::WithParamInterface<DefinitionSet> {
  protected:
    // The base fixture runs first; the font pool is reset before the definitions load, and only
    // then is the parameter's set loaded.
    void SetUp() override {
        UiTest::SetUp();
        BkFontPool::Instance().Reset(u"Microsoft YaHei");
        // Loads the definition set named by the current parameter, so skins, classes and strings
        // below resolve against that set only.
        test::LoadInstallerSet(GetParam().set);
    }
    // A skin that exists and whose picture loads.
    static void ExpectDraws(const std::string& skin, Size size, const std::string& where) {
        // A skin that is missing or whose picture failed to load is expected to report width 0;
        // the first expectation treats that as "has no picture".
        const Size actual = GetSkinSize(GetSkin(skin));
        EXPECT_GT(actual.cx, 0) << skin << " (" << where << ") has no picture";
        // Only a wanted width other than 0 turns on the exact comparison, and then both width and
        // height must match.
        if (size.cx != 0) {
            EXPECT_EQ(actual, size) << skin << " (" << where << ")";
        }
    }
};

TEST_P(InstallerLayouts, EveryNameALayoutUsesResolves) {
    for (const LayoutInfo& info : kLayouts) {
        SCOPED_TRACE(info.number);
        // The resource must exist before the view is asked to load it, so a missing resource shows
        // up as this failure rather than as a load failure.
        const std::string markup = ProgramLayout(info.number);
        ASSERT_FALSE(markup.empty());
        // The view uses the layout's own host kind, since some layout results differ by host (see
        // FullHeightHeaderDependsOnTheHostKind).
        CBkViewImpl view(info.kind);
        ASSERT_TRUE(view.LoadLayout(info.number));
        // The declared layer size must match kLayouts, which the placement test depends on.
        EXPECT_EQ(view.Layer().width, info.width);
        EXPECT_EQ(view.Layer().height, info.height);

        tinyxml2::XMLDocument doc;
        // Parsed with the explicit length so tinyxml2 reads exactly the resource's bytes.
        ASSERT_EQ(doc.Parse(markup.c_str(), markup.size()), tinyxml2::XML_SUCCESS);
        MarkupNames names;
        // RootElement is the layer element; CollectNames covers it, its siblings and the whole
        // subtree.
        CollectNames(doc.RootElement(), names);
        const BkStylePool& styles = BkStylePool::Instance();
        // Each class must exist; a class that names a skin adds that skin to the skins checked
        // below, so skins reached only through classes are covered too.
        for (const std::string& name : names.classes) {
            EXPECT_TRUE(styles.Has(name)) << "class " << name;
            if (!styles.FindStyle(name).skin.empty()) {
                names.skins.insert(styles.FindStyle(name).skin);
            }
        }
        // Markup alone does not fix a picture's size, so any size is accepted; the layout number
        // is passed as the "where" shown in failure messages.
        for (const std::string& skin : names.skins) {
            ExpectDraws(skin, {}, std::to_string(info.number));
        }
        // Every string reference was replaced by a string of the table.
        for (CBkDialog* panel : {&view.Header(), &view.Body(), &view.Footer()}) {
            ForEachElement(*panel, [](CBkWindow& e) {
                EXPECT_EQ(e.Text().find(u"%str"), std::u16string::npos) << e.Id();
            });
        }
    }
}

TEST_P(InstallerLayouts, NamesTheScreensSetAtRunTimeResolve) {
    // Exact sizes are checked where kRuntimeSkins gives one, since these pictures must fit
    // positions fixed in the screens' code.
    for (const NamedSkin& skin : kRuntimeSkins) {
        ExpectDraws(skin.name, skin.size, "run time");
    }
    // These classes are only required to exist in the style pool.
    for (const char* name : kRuntimeClasses) {
        EXPECT_TRUE(BkStylePool::Instance().Has(name)) << name;
    }
}

// The lambda turns each set's name into the test-name suffix, giving names ending in /program and
// /packet.
INSTANTIATE_TEST_SUITE_P(Sets, InstallerLayouts, ::testing::ValuesIn(kSets),
                         [](const auto& set) { return std::string(set.param.name); });

// Where key elements land at the layer's own size, in window coordinates.
struct Placed {
    // The layout number from kLayouts the entry belongs to.
    int layout;
    // The id looked up with FindElementById; ids repeat across layouts but each layout is scanned
    // separately.
    int id;
    // Expected rect in window coordinates; an all-zero Rect means "not checked", for elements
    // whose place is set only at run time.
    Rect rect;
    // Visibility right after loading, before any screen code shows or hides it.
    bool visible;
    // The tag the element was created from, compared with GetClassName.
    const char* tag;
    // An empty string is still checked and means the element must have no text.
    const char16_t* text;  // nullptr: not checked
};
// Message-box buttons are often a hidden dlgbtnEx2 with a visible text element on the same rect,
// such as 1008 and 1009 at 172,136,254,166, an 82 x 30 area. In 11001, 104 and 106 sit at y
// 317..347, below the 314-pixel layer, so they are seen only when the window grows, as in the
// main-custom-area preview.
const Placed kPlaced[] = {
    // main window: banner, title bar, the pages' buttons, progress
    {11001, 3, {0, 0, 458, 224}, true, "img", nullptr},
    {11001, 601, {0, 224, 458, 314}, true, "dlg", nullptr},
    {11001, 602, {10, 10, 26, 26}, true, "img", nullptr},
    {11001, 603, {32, 10, 200, 26}, true, "text", u"塔威泽斐在线安装"},
    {11001, 2, {398, 0, 430, 32}, true, "imgbtn", nullptr},
    {11001, 1, {426, 0, 458, 32}, true, "imgbtn", nullptr},
    {11001, 605, {90, 72, 150, 132}, false, "img", nullptr},
    {11001, 606, {170, 85, 370, 113}, false, "text", u"默认软件，一键安装"},
    {11001, 101, {159, 251, 299, 287}, true, "dlgbtnEx2", u"极速安装"},
    {11001, 160, {10, 288, 60, 304}, true, "dlgbtnEx2", u"许可协议"},
    {11001, 102, {366, 288, 448, 304}, true, "dlgbtnEx2", u"自定义安装"},
    {11001, 107, {438, 291, 448, 301}, true, "img", nullptr},
    {11001, 150, {}, false, "dlgbtnEx2", u"“恢复默认”"},
    {11001, 155, {}, false, "text", u"目录过长无法安装，请重新选择或"},
    {11001, 104, {376, 317, 448, 347}, true, "dlgbtnEx2", u"浏览"},
    {11001, 106, {11, 318, 365, 346}, true, "realwnd", nullptr},
    {11001, 509, {0, 138, 458, 170}, false, "text", u"正在下载安装，请稍等...."},
    {11001, 200, {0, 224, 458, 314}, false, "dlg", nullptr},
    {11001, 201, {20, 245, 438, 257}, true, "text", u"已下载 0%，下载速度 0K/秒"},
    {11001, 205, {20, 245, 438, 257}, false, "text", u"下载完成，正在安装..."},
    {11001, 206, {20, 267, 438, 270}, true, "progress", nullptr},
    {11001, 401, {159, 251, 299, 287}, true, "dlgbtnEx2", u"安装完成"},
    {11001, 507, {0, 188, 458, 220}, false, "text", u""},
    {11001, 500, {0, 224, 458, 314}, false, "dlg", nullptr},
    {11001, 501, {159, 251, 299, 287}, true, "dlgbtnEx2", nullptr},
    {11001, 508, {159, 251, 299, 287}, true, "text", u""},
    // install-path strip
    {11002, 104, {376, 3, 448, 33}, true, "dlgbtnEx2", u"浏览"},
    {11002, 106, {11, 4, 365, 32}, true, "realwnd", nullptr},
    // message box: header 30, body below
    {11003, 900, {10, 7, 80, 23}, true, "img", nullptr},
    {11003, 1000, {332, 0, 354, 30}, true, "imgbtn", nullptr},
    {11003, 1002, {24, 57, 72, 105}, true, "img", nullptr},
    {11003, 1003, {92, 58, 333, 73}, true, "text", nullptr},
    {11003, 1004, {92, 78, 333, 93}, false, "text", nullptr},
    {11003, 1012, {92, 98, 333, 113}, false, "text", nullptr},
    {11003, 1008, {172, 136, 254, 166}, false, "dlgbtnEx2", nullptr},
    {11003, 1009, {172, 136, 254, 166}, true, "text", u"确定"},
    {11003, 1010, {262, 136, 344, 166}, false, "dlgbtnEx2", nullptr},
    {11003, 1011, {262, 136, 344, 166}, true, "text", u"取消"},
    {11003, 1006, {}, false, "link", nullptr},
    {11003, 1007, {}, false, "link", nullptr},
    // exit confirmation
    {11004, 99, {10, 7, 80, 23}, true, "img", nullptr},
    {11004, 100, {324, 0, 354, 30}, true, "imgbtn", nullptr},
    {11004, 102, {30, 56, 78, 104}, true, "img", nullptr},
    {11004, 103, {100, 62, 334, 87}, true, "text", u"关闭后会中断软件安装流程，"},
    {11004, 104, {100, 80, 334, 105}, false, "text", u"是否关闭？"},
    {11004, 108, {172, 136, 254, 166}, true, "dlgbtnEx2", nullptr},
    {11004, 111, {172, 136, 254, 166}, true, "text", u"确定"},
    {11004, 110, {262, 136, 344, 166}, true, "dlgbtnEx2", nullptr},
    {11004, 112, {262, 136, 344, 166}, true, "text", u"取消"},
    // recommendation pop-up
    {11005, 2001, {0, 0, 387, 512}, true, "storageimage", nullptr},
    {11005, 2002, {357, 0, 387, 30}, true, "imgbtn", nullptr},
    {11005, 2003, {139, 428, 249, 470}, true, "dlgbtnEx2", nullptr},
    {11005, 20030, {139, 428, 249, 470}, true, "text", u"立即体验"},
    // partner start screen; id 1001 finds the default icon, not the button
    {11006, 107, {0, 0, 602, 402}, true, "img", nullptr},
    {11006, 102, {557, 15, 570, 27}, true, "imgbtn", nullptr},
    {11006, 103, {578, 15, 590, 27}, true, "imgbtn", nullptr},
    {11006, 108, {0, 0, 602, 402}, true, "dlg", nullptr},
    {11006, 100, {90, 42, 150, 102}, true, "storageimage", nullptr},
    {11006, 1001, {90, 42, 150, 102}, false, "img", nullptr},
    {11006, 101, {170, 55, 514, 83}, true, "text", u"默认软件，一键安装"},
    {11006, 104, {0, 194, 602, 402}, true, "dlg", nullptr},
    {11006, 1005, {261, 334, 341, 354}, true, "dlgbtnEx2", u"普通安装"},
    {11006, 200, {0, 194, 602, 402}, false, "dlg", nullptr},
    {11006, 1002, {171, 226, 431, 270}, true, "dlgbtnEx2", u"用塔威泽斐软件管家下载安装"},
    {11006, 1006, {261, 308, 341, 328}, true, "dlgbtnEx2", u"普通下载"},
    {11006, 201, {518, 370, 578, 390}, true, "link", u"隐私政策"},
    {11006, 109, {0, 194, 602, 402}, false, "dlg", nullptr},
    {11006, 110, {231, 282, 371, 318}, true, "dlgbtnEx2", u"退出安装"},
    // component toast
    {11008, 1001, {346, 8, 366, 28}, true, "imgbtn", nullptr},
    {11008, 1002, {24, 46, 72, 94}, false, "storageimage", nullptr},
    {11008, 1003, {24, 46, 72, 94}, true, "img", nullptr},
    {11008, 1004, {88, 46, 360, 68}, true, "text", u"安全组件正在初始化中..."},
    {11008, 1005, {88, 72, 136, 94}, true, "text", u"已完成"},
    {11008, 1006, {136, 72, 200, 94}, true, "text", u"0%"},
    {11008, 1007, {88, 72, 360, 94}, false, "text", u"请检测网络后重新下载安装"},
    {11008, 1008, {296, 86, 360, 110}, false, "dlgbtnEx2", u"取消"},
};

// Places are checked with the program's definitions only; the sample packet's definitions are not
// run through this test.
class InstallerLayoutPlaces : public test::UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        BkFontPool::Instance().Reset(u"Microsoft YaHei");
        // Unlike InstallerLayouts, this fixture always loads the program set.
        test::LoadInstallerSet(test::InstallerSet::Program);
    }
};

TEST_F(InstallerLayoutPlaces, KeyElementsSitWhereTheScreensExpectThem) {
    for (const LayoutInfo& info : kLayouts) {
        CBkViewImpl view(info.kind);
        ASSERT_TRUE(view.LoadLayout(info.number));
        // Laying out at the layer's own size gives the coordinates kPlaced was written for.
        view.LayoutPanels({0, 0, info.width, info.height});
        // Scans the whole table for each layout and skips entries of other layouts, so table order
        // does not matter.
        for (const Placed& p : kPlaced) {
            if (p.layout != info.number) {
                continue;
            }
            SCOPED_TRACE(testing::Message() << p.layout << " id " << p.id);
            // FindElementById returns the first match by its search order, which for 11006 id 1001
            // is the default icon, as the table's comment says.
            CBkWindow* e = view.FindElementById(p.id);
            // ASSERT ends the whole test at the first missing element, so later layouts are not
            // checked after one.
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(std::string_view(e->GetClassName()), p.tag);
            // Elements placed at run time only are not checked for place.
            if (p.rect != Rect{}) {
                EXPECT_EQ(e->GetRect(), p.rect);
            }
            // Visibility is checked for every entry, including those whose place is not.
            EXPECT_EQ(e->IsVisible(), p.visible);
            if (p.text != nullptr) {
                EXPECT_EQ(e->Text(), p.text);
            }
        }
    }
}

}  // namespace
}  // namespace zeph::ui
