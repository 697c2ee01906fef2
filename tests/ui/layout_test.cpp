// Layer documents: window settings, panels and their layout, element
// creation by tag, finding elements and changing them at run time.
#include "tests/ui/ui_fixture.h"
#include "ui/bk_controls.h"

namespace zeph::ui {
namespace {

using platform::Rect;
using test::UiTest;

// The Layout tests only need the base fixture.
class Layout : public UiTest {};

TEST_F(Layout, LayerAttributesGiveTheWindowSettings) {
    // One layer markup and the style and extended style the view must derive from its attributes.
    struct Case {
        HostKind kind;
        const char* attributes;
        std::uint32_t style;
        std::uint32_t exStyle;
    };
    // The View case with layered gives the same extended style as the ViewEx case with no
    // attributes, so layered takes effect only with ViewEx. The child case shows child overriding
    // the other three attributes.
    const Case cases[] = {
        // Not resizable: no maximise box, a minimise box; edges.
        {HostKind::ViewEx, "", 0x800A0000, 0x00010300},
        {HostKind::ViewEx, "resize=\"1\"", 0x800F0000, 0x00010300},
        {HostKind::ViewEx, "noborder=\"1\" appwin=\"1\"", 0x800A0000, 0x00050088},
        {HostKind::ViewEx, "layered=\"1\"", 0x800A0000, 0x00090300},
        {HostKind::View, "layered=\"1\"", 0x800A0000, 0x00010300},
        // A child drops popup, system menu and layered; no border settings.
        {HostKind::ViewEx, "child=\"1\" layered=\"1\" noborder=\"1\" resize=\"1\"", 0x46010000,
         0x00010000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        CBkViewImpl view(c.kind);
        // An empty attribute list gives the markup "<layer />".
        ASSERT_TRUE(view.LoadLayoutText(std::string("<layer ") + c.attributes + "/>"));
        EXPECT_EQ(view.Layer().style, c.style);
        EXPECT_EQ(view.Layer().exStyle, c.exStyle);
    }
    // The other layer attributes are copied into Layer's fields; title is kept as UTF-16 text.
    CBkViewImpl view(HostKind::ViewEx);
    ASSERT_TRUE(
        view.LoadLayoutText("<layer title=\"塔威\" width=\"458\" height=\"314\" min_width=\"300\" "
                            "nomove=\"1\" frame=\"bg\" anim=\"1\"/>"));
    EXPECT_EQ(view.Layer().title, u"塔威");
    EXPECT_EQ(view.Layer().width, 458);
    EXPECT_EQ(view.Layer().minWidth, 300);
    EXPECT_EQ(view.Layer().noMove, 1);
    EXPECT_EQ(view.Layer().frame, "bg");
    EXPECT_EQ(view.Layer().anim, 1);
}

// A good load comes first so the test can show that a failed load also clears what was there
// before.
TEST_F(Layout, BadDocumentsFailAndEmptyThePanels) {
    CBkViewImpl view(HostKind::ViewEx);
    ASSERT_TRUE(view.LoadLayoutText(Layer("<body><text id=\"5\"/></body>")));
    ASSERT_NE(view.FindElementById(5), nullptr);
    for (const char* bad : {"<layer><body>", "<screen/>", "", "not xml at all"}) {
        SCOPED_TRACE(bad);
        // Cases cover an unclosed document, a wrong root element, empty text and text that is not
        // XML.
        EXPECT_FALSE(view.LoadLayoutText(bad));
        // After a failure the view counts as not loaded and the earlier element 5 can no longer be
        // found.
        EXPECT_FALSE(view.IsLoaded());
        EXPECT_EQ(view.FindElementById(5), nullptr);
    }
    // A resource number with no layout fails like bad markup.
    EXPECT_FALSE(view.LoadLayout(424242));
}

TEST_F(Layout, AReloadedLayoutReplacesThePanels) {
    // The class gives a green background and a 10-pixel x margin, so either leftover would be
    // visible after the reload.
    Styles("<class name=\"page\" crbg=\"00FF00\" x-margin=\"10\"/>");
    CBkViewImpl view(HostKind::ViewEx);
    ASSERT_TRUE(view.LoadLayoutText(
        Layer("<header height=\"20\" crbg=\"FF0000\"/><body class=\"page\" show=\"0\"/>")));
    EXPECT_EQ(view.Body().ClassName(), "page");
    // The second document has no header and no class on its body, so every setting from the first
    // must be gone.
    ASSERT_TRUE(view.LoadLayoutText(Layer("<body><text id=\"1\" pos=\"0,0\"/></body>")));
    EXPECT_EQ(view.Body().ClassName(), "");
    EXPECT_TRUE(view.Body().IsVisible());
    EXPECT_FALSE(view.HasHeader());
    const platform::Bitmap b = Render(view, 200, 100);
    // At (5, 5) the old red header would have shown and at (50, 50) the old green body; both must
    // be white.
    EXPECT_EQ(b.Pixel(5, 5), test::kWhite);  // neither the old header nor the old class
    EXPECT_EQ(b.Pixel(50, 50), test::kWhite);
    // With the old class's x margin the element would start at 10.
    EXPECT_EQ(view.FindElementById(1)->GetRect().left, 0);  // no margin from the old class
}

// "FULL" and "full" both act as full height, so the word is matched without regard to case.
TEST_F(Layout, FullHeightHeaderDependsOnTheHostKind) {
    const std::string markup =
        Layer("<header height=\"FULL\"><text id=\"1\" pos=\"0,0,-0,-0\"/></header>");
    struct Case {
        HostKind kind;
        bool fills;
        Rect header;
    };
    // At 300 x 200 a ViewEx header fills the whole client, while a View header gets zero height.
    for (const Case& c : {Case{HostKind::ViewEx, true, {0, 0, 300, 200}},
                          Case{HostKind::View, false, {0, 0, 300, 0}}}) {
        CBkViewImpl view(c.kind);
        ASSERT_TRUE(view.LoadLayoutText(markup));
        view.LayoutPanels({0, 0, 300, 200});
        EXPECT_EQ(view.HeaderFillsWindow(), c.fills);
        EXPECT_EQ(view.Header().GetRect(), c.header);
    }
    // With a body the full header is not a full window.
    CBkViewImpl view(HostKind::ViewEx);
    ASSERT_TRUE(view.LoadLayoutText(Layer("<header height=\"full\"/><body/>")));
    EXPECT_FALSE(view.HeaderFillsWindow());
}

// The header keeps 30 rows at the top and the footer 44 at the bottom; the body takes the rest,
// for example 314 - 44 = 270 as its bottom edge in a 314-high client.
TEST_F(Layout, PanelsStackAndFollowTheWindowSize) {
    CBkViewImpl view(HostKind::ViewEx);
    ASSERT_TRUE(
        view.LoadLayoutText(Layer("<header height=\"30\"/><body><text id=\"7\" "
                                  "pos=\"0,0,-0,-0\"/></body><footer height=\"44\"/>")));
    struct Case {
        Rect client;
        Rect header;
        Rect body;
        Rect footer;
    };
    const Case cases[] = {
        {{0, 0, 458, 314}, {0, 0, 458, 30}, {0, 30, 458, 270}, {0, 270, 458, 314}},
        {{0, 0, 600, 400}, {0, 0, 600, 30}, {0, 30, 600, 356}, {0, 356, 600, 400}},
    };
    for (const Case& c : cases) {
        view.LayoutPanels(c.client);
        EXPECT_EQ(view.Header().GetRect(), c.header);
        EXPECT_EQ(view.Body().GetRect(), c.body);
        EXPECT_EQ(view.Footer().GetRect(), c.footer);
        // Element 7, set to "0,0,-0,-0", follows its body's rect at both sizes.
        EXPECT_EQ(view.FindElementById(7)->GetRect(), c.body);
    }
    CBkViewImpl bodyOnly(HostKind::View);
    ASSERT_TRUE(bodyOnly.LoadLayoutText(Layer("<header height=\"30\"/><body/>")));
    bodyOnly.LayoutPanels({0, 0, 100, 100});
    // Without a footer the body runs to the bottom of the client.
    EXPECT_EQ(bodyOnly.Body().GetRect(), (Rect{0, 30, 100, 100}));
}

// An unknown tag is skipped together with its whole subtree, so neither 4 nor its child 41 exists
// and the body keeps 6 children.
TEST_F(Layout, TagsMakeTheirElementsAndUnknownOnesAreSkipped) {
    CBkViewImpl view(HostKind::ViewEx);
    ASSERT_TRUE(view.LoadLayoutText(
        Layer("<body>"
              "<text id=\"1\"/><imgbtn id=\"2\"/><dlgbtn id=\"3\"><text id=\"31\"/></dlgbtn>"
              "<mystery id=\"4\"><text id=\"41\"/></mystery>"
              "<listwnd id=\"5\"><listitem id=\"51\"/></listwnd>"
              "<realwnd id=\"6\" ctrlid=\"106\"/><hr id=\"7\"/>"
              "</body>")));
    struct Case {
        int id;
        const char* tag;
        bool container;
    };
    // dlgbtn, listwnd and listitem are containers; text, imgbtn, realwnd and hr are not.
    const Case cases[] = {{1, "text", false},    {2, "imgbtn", false}, {3, "dlgbtn", true},
                          {31, "text", false},   {5, "listwnd", true}, {51, "listitem", true},
                          {6, "realwnd", false}, {7, "hr", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        CBkWindow* e = view.FindElementById(c.id);
        ASSERT_NE(e, nullptr);
        EXPECT_STREQ(e->GetClassName(), c.tag);
        EXPECT_TRUE(e->IsClass(c.tag));
        // None of these elements answers to "dlg", dlgbtn included.
        EXPECT_FALSE(e->IsClass("dlg") && std::string_view(c.tag) != "dlg");
        EXPECT_EQ(e->IsContainer(), c.container);
    }
    EXPECT_EQ(view.FindElementById(4), nullptr);
    EXPECT_EQ(view.FindElementById(41), nullptr);
    EXPECT_EQ(view.Body().Children().size(), 6u);
}

// The screen's creator is asked only for tags the built-in creators do not make: text and dlg are
// never passed to it, and a custom tag inside a dlg is.
TEST_F(Layout, ScreenCreatorIsAskedLast) {
    struct Creator : IBkControlCreator {
        std::vector<std::string> asked;
        std::unique_ptr<CBkWindow> CreateElement(std::string_view tag) override {
            asked.emplace_back(tag);
            // Returning nullptr for "other" makes that tag unknown, so element 3 is skipped as in
            // the previous test.
            return tag == "custom" ? std::make_unique<CBkWindow>("custom") : nullptr;
        }
    } creator;
    CBkViewImpl view(HostKind::ViewEx);
    view.ControlCreator().SetScreenCreator(&creator);
    ASSERT_TRUE(view.LoadLayoutText(
        Layer("<body><text id=\"1\"/><dlg><custom id=\"2\"/></dlg><other id=\"3\"/></body>")));
    EXPECT_EQ(creator.asked, (std::vector<std::string>{"custom", "other"}));
    ASSERT_NE(view.FindElementById(2), nullptr);
    EXPECT_STREQ(view.FindElementById(2)->GetClassName(), "custom");
}

// A direct child of a panel wins over a deeper match that comes earlier, as for id 5. Among deeper
// matches the first in document order wins even when it is nested deeper, as for id 8. The header
// is searched before the body.
TEST_F(Layout, FindPrefersDirectChildrenThenSearchesInDocumentOrder) {
    CBkViewImpl view(HostKind::ViewEx);
    ASSERT_TRUE(view.LoadLayoutText(
        Layer("<header height=\"30\"><dlg><text id=\"5\" tip=\"deep\"/></dlg><text id=\"5\" "
              "tip=\"direct\"/>"
              "<dlg><dlg><text id=\"8\" tip=\"first\"/></dlg></dlg><dlg><text id=\"8\" "
              "tip=\"second\"/></dlg></header>"
              "<body><text id=\"5\" tip=\"body\"/><text id=\"9\" tip=\"body9\"/></body>")));
    struct Case {
        int id;
        const char16_t* tip;
    };
    for (const Case& c : {Case{5, u"direct"}, Case{8, u"first"}, Case{9, u"body9"}}) {
        CBkWindow* e = view.FindElementById(c.id);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->GetTipText(), c.tip);
    }
}

// Attributes are set on a bare element one after another, so later values replace earlier ones;
// each set reports whether it needs a layout, a repaint, or was not recognised.
TEST_F(Layout, CommonAttributesAndTheirResults) {
    CBkWindow e("text");
    struct Case {
        const char* name;
        const char* value;
        AttrResult result;
    };
    // show, width and ctrlid are not recognised here, and valign rejects "centre".
    const Case cases[] = {
        {"class", "x", AttrResult::Layout},         {"id", "12", AttrResult::Repaint},
        {"crbg", "FF0000", AttrResult::Repaint},    {"font", "0004", AttrResult::Repaint},
        {"valign", "middle", AttrResult::Layout},   {"valign", "centre", AttrResult::Unknown},
        {"align", "right", AttrResult::Layout},     {"pos", "1,2", AttrResult::Layout},
        {"show", "0", AttrResult::Unknown},         {"width", "5", AttrResult::Unknown},
        {"ctrlid", "106", AttrResult::Unknown},     {"notify", "3", AttrResult::Repaint},
        {"correctdrawbg", "1", AttrResult::Layout},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(e.SetAttribute(c.name, c.value, true), c.result) << c.name << "=" << c.value;
    }
    EXPECT_EQ(e.Id(), 12);
    EXPECT_EQ(e.BackgroundColor(), platform::MakeColorref(255, 0, 0));
    EXPECT_EQ(e.FontCode(), 4);
    // The rejected word left the earlier value.
    EXPECT_EQ(e.VAlign(), kVAlignMiddle);
    EXPECT_EQ(e.Align(), kAlignRight);
    EXPECT_EQ(e.NotifyFlags(), 3);
}

// show is read only while loading, and an empty value leaves the element visible; at run time
// visibility changes only through SetElementVisible.
TEST_F(Layout, ShowAttributeOnlyWorksAtLoad) {
    CBkViewImpl view(HostKind::ViewEx);
    ASSERT_TRUE(
        view.LoadLayoutText(Layer("<body><text id=\"1\" show=\"0\"/><text id=\"2\" "
                                  "show=\"\"/><text id=\"3\" show=\"1\"/></body>")));
    EXPECT_FALSE(view.FindElementById(1)->IsVisible());
    EXPECT_TRUE(view.FindElementById(2)->IsVisible());
    view.SetElementAttribute(3, "show", "0");
    EXPECT_TRUE(view.FindElementById(3)->IsVisible());
    EXPECT_TRUE(view.SetElementVisible(3, false));
    EXPECT_FALSE(view.FindElementById(3)->IsVisible());
    EXPECT_TRUE(view.SetElementVisible(1, true));
    EXPECT_TRUE(view.FindElementById(1)->IsVisible());
}

// Two pos values give a content-sized element whose right edge grows with its text; four values
// give a fixed rect that keeps its size whatever the text.
TEST_F(Layout, TextChangesResizeOnlyContentSizedElements) {
    CBkViewImpl view(HostKind::ViewEx);
    ASSERT_TRUE(
        view.LoadLayoutText(Layer("<body><text id=\"1\" pos=\"10,10\">ab</text><text id=\"2\" "
                                  "pos=\"10,40,60,60\">ab</text></body>")));
    view.LayoutPanels({0, 0, 400, 100});
    const Rect before = view.FindElementById(1)->GetRect();
    ASSERT_TRUE(view.SetElementText(1, u"a much longer text"));
    const Rect after = view.FindElementById(1)->GetRect();
    EXPECT_EQ(after.TopLeft(), before.TopLeft());
    // The longer text must widen element 1 by more than 40 pixels while its top-left corner stays.
    EXPECT_GT(after.right, before.right + 40);
    ASSERT_TRUE(view.SetElementText(2, u"a much longer text"));
    EXPECT_EQ(view.FindElementById(2)->GetRect(), (Rect{10, 40, 60, 60}));
    EXPECT_EQ(view.FindElementById(2)->Text(), u"a much longer text");
}

// Each operation returns false for an id the view does not have; GetElementCheck also returns
// false then.
TEST_F(Layout, ElementOperationsOnUnknownIdsFail) {
    CBkViewImpl view(HostKind::View);
    ASSERT_TRUE(view.LoadLayoutText(Layer("<body><check id=\"1\"/></body>")));
    EXPECT_FALSE(view.SetElementText(99, u"x"));
    EXPECT_FALSE(view.SetElementAttribute(99, "pos", "1,2"));
    EXPECT_FALSE(view.SetElementStringAttribute(99, "class", u"x"));
    EXPECT_FALSE(view.SetElementVisible(99, true));
    EXPECT_FALSE(view.SetElementCheck(99, true));
    EXPECT_FALSE(view.GetElementCheck(99));
    EXPECT_TRUE(view.SetElementCheck(1, true));
    EXPECT_TRUE(view.GetElementCheck(1));
    EXPECT_TRUE(view.SetElementCheck(1, false));
    EXPECT_FALSE(view.GetElementCheck(1));
    // SetElementStringAttribute passes UTF-16 text such as the tip unchanged.
    EXPECT_TRUE(view.SetElementStringAttribute(1, "tip", u"提示"));
    EXPECT_EQ(view.FindElementById(1)->GetTipText(), u"提示");
}

// Reloading destroys the old elements and removes their handles from BkHandleMap, so a stale
// handle finds nothing. Handle 0 never maps to an element.
TEST_F(Layout, HandlesOutliveNothing) {
    ElementHandle handle = 0;
    {
        CBkViewImpl view(HostKind::ViewEx);
        ASSERT_TRUE(
            view.LoadLayoutText(Layer("<body><dlg id=\"1\"><text id=\"2\"/></dlg></body>")));
        CBkWindow* e = view.FindElementById(2);
        handle = e->Handle();
        EXPECT_EQ(BkHandleMap::Find(handle), e);
        // Parent points to the containing dlg, not to the panel.
        EXPECT_EQ(e->Parent(), view.FindElementById(1));
        ASSERT_TRUE(view.LoadLayoutText(Layer("<body/>")));
        EXPECT_EQ(BkHandleMap::Find(handle), nullptr);
    }
    EXPECT_EQ(BkHandleMap::Find(0), nullptr);
}

// A later sibling is hit before an earlier one it overlaps, so (40, 40) gives 2 over 1. A floating
// element sits on top of every sibling, so (10, 10) gives 6 even over the transparent 3. A dlgbtn
// is hit itself rather than its child, while a dlg passes the hit to its child 51. A point no
// element covers gives the body.
TEST_F(Layout, HitTestingFollowsFloatOrderTransparencyAndOnlyDrawChild) {
    CBkViewImpl view(HostKind::ViewEx);
    ASSERT_TRUE(view.LoadLayoutText(
        Layer("<body>"
              "<text id=\"1\" pos=\"0,0,100,100\"/>"
              "<text id=\"2\" pos=\"0,0,50,50\"/>"
              "<text id=\"3\" pos=\"0,0,20,20\" transparent=\"1\"/>"
              "<dlgbtn id=\"4\" pos=\"100,0,150,50\"><text id=\"41\" pos=\"0,0,-0,-0\"/></dlgbtn>"
              "<dlg id=\"5\" pos=\"150,0,200,50\"><text id=\"51\" pos=\"0,0,-0,-0\"/></dlg>"
              "<text id=\"6\" float=\"1\" width=\"30\" height=\"30\"/>"
              "</body>")));
    view.LayoutPanels({0, 0, 200, 100});
    struct Case {
        Point p;
        int id;
    };
    // The floating one (at the origin, 30 x 30) wins over later siblings.
    const Case cases[] = {{{10, 10}, 6},  {{40, 40}, 2},   {{70, 70}, 1},
                          {{120, 10}, 4}, {{160, 10}, 51}, {{180, 80}, -1}};
    for (const Case& c : cases) {
        const ElementHandle hit = view.HitTestPanels(c.p);
        CBkWindow* e = BkHandleMap::Find(hit);
        ASSERT_NE(e, nullptr);
        // -1: the body itself.
        EXPECT_EQ(c.id == -1 ? &view.Body() : view.FindElementById(c.id), e)
            << c.p.x << "," << c.p.y;
    }
    // With the second argument true, the disabled element 2 is passed over and element 1 beneath
    // it is hit.
    view.FindElementById(2)->ModifyState(kStateDisabled, 0);
    EXPECT_EQ(BkHandleMap::Find(view.HitTestPanels({40, 40}, true)), view.FindElementById(1));
}

}  // namespace
}  // namespace zeph::ui
