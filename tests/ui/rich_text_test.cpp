// Rich text: wrapping, inline tags and their scopes, links (placement,
// hover colour, click with the link's id), offsets and pictures.
#include "ui/controls/rich_text.h"

#include "tests/ui/control_fixture.h"

namespace zeph::ui {
namespace {

using test::ControlTest;
using test::Notice;

// Each Load replaces the body, so pointers from an earlier Load are not reused after the next one.
class RichText : public ControlTest {
  protected:
    // The rich text with id 1 after loading `element` into the body.
    CBkRichText* Load(const std::string& element, int w = 200, int h = 100) {
        LoadBody(element, w, h);
        return Element<CBkRichText>(1);
    }
    // Font for a font code from the shared pool. Tests measure with it so expectations follow real
    // glyph sizes.
    static std::shared_ptr<const platform::Font> FontOf(std::uint16_t code) {
        return BkFontPool::Instance().GetFont(code, false);
    }
    // Concatenates every piece's text, to check that splitting and wrapping neither lose nor
    // repeat characters.
    static std::u16string Joined(const CBkRichText& rt) {
        std::u16string all;
        for (const auto& p : rt.Pieces()) {
            all += p.text;
        }
        return all;
    }
};

TEST_F(RichText, ALongWordIsSplitBetweenCharactersAcrossLines) {
    // 36 letters with no space, in a 60-pixel-wide element, cannot fit one line and must break
    // inside the word.
    const std::u16string word = u"abcdefghijklmnopqrstuvwxyzabcdefghij";
    auto* rt = Load("<richtext id=\"1\" pos=\"0,0,60,200\">" + U8(word) + "</richtext>");
    ASSERT_NE(rt, nullptr);
    const auto& pieces = rt->Pieces();
    ASSERT_GE(pieces.size(), 3u);
    EXPECT_EQ(Joined(*rt), word);
    auto font = FontOf(0);
    std::size_t used = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const auto& p = pieces[i];
        EXPECT_EQ(p.rect.left, 0) << i;
        // Each piece is one line starting at x 0. Piece i sits at y 20*i.
        EXPECT_EQ(p.rect.top, static_cast<int>(i) * 20) << "one line each, 20 apart";
        EXPECT_LE(p.rect.right, 60) << i;
        used += p.text.size();
        // For every piece but the last, this piece's text plus the next character is measured. A
        // width over 60 proves the line could take no more.
        if (used < word.size()) {
            // Each line holds as much as fits: one more character would not.
            EXPECT_GT(
                font->MeasureLine(word.substr(0, used).substr(used - p.text.size()) + word[used])
                    .cx,
                60)
                << i;
        }
    }
}

TEST_F(RichText, TextContinuesAfterAPieceOnTheSameLineWithTheClassSpacing) {
    // x-margin 3 is the start of every line, spacing 7 is the gap between pieces on a line, and
    // linespacing 30 is the line pitch.
    Styles("<class name=\"flow\" spacing=\"7\" x-margin=\"3\" linespacing=\"30\"/>");
    auto* rt =
        Load("<richtext id=\"1\" class=\"flow\" pos=\"0,0,190,100\">ab<b>cd</b><br/>ef</richtext>");
    ASSERT_NE(rt, nullptr);
    const auto& p = rt->Pieces();
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[0].rect.left, 3);
    EXPECT_EQ(p[1].rect.left, p[0].rect.right + 7);
    EXPECT_EQ(p[1].rect.top, 0);
    EXPECT_EQ(p[2].rect.left, 3);
    EXPECT_EQ(p[2].rect.top, 30);
}

TEST_F(RichText, InlineTagsChangeTheFontCodeOnlyInsideThem) {
    struct Case {
        const char* markup;
        std::uint16_t font;  // of the text "x"
    };
    // The expected codes: b gives 0004, i 0001 and u 0002. s puts its hexadecimal size into the
    // high byte, so size 2 gives 0200. Nested b and s combine to 0404. An inner s replaces the
    // outer size rather than adding to it. An unknown tag passes its children through unchanged.
    const Case cases[] = {
        {"<b>x</b>", 0x0004},
        {"<i>x</i>", 0x0001},
        {"<u>x</u>", 0x0002},
        {"<B>x</B>", 0x0004},  // tags ignore case
        {"<s size=\"2\">x</s>", 0x0200},
        {"<b><s size=\"4\">x</s></b>", 0x0404},
        {"<s size=\"4\"><s size=\"2\">x</s></s>", 0x0200},
        {"<s size=\"zz\">x</s>", 0x0000},  // not hexadecimal
        {"<unknown><i>x</i></unknown>", 0x0001},
    };
    for (const Case& c : cases) {
        auto* rt =
            Load(std::string("<richtext id=\"1\" pos=\"0,0,-0,-0\">") + c.markup + "y</richtext>");
        ASSERT_NE(rt, nullptr);
        ASSERT_EQ(rt->Pieces().size(), 2u) << c.markup;
        EXPECT_EQ(rt->Pieces()[0].font, c.font) << c.markup;
        EXPECT_EQ(rt->Pieces()[1].font, 0) << c.markup << ": the font after the tags";
    }
}

TEST_F(RichText, FontAndColourComeBackAfterNestedTags) {
    // The element's default font 0200 and its blue text colour are the base that nested tags build
    // on and return to.
    auto* rt = Load(
        "<richtext id=\"1\" pos=\"0,0,-0,-0\" defaultfont=\"0200\" crtext=\"0000FF\">"
        "<c color=\"FF0000\">a<b>BBBB</b>c<c color=\"00FF00\">g</c>c</c>dddd</richtext>");
    ASSERT_NE(rt, nullptr);
    struct Expect {
        std::u16string text;
        std::uint16_t font;
        Colorref color;
    };
    const Colorref red = platform::MakeColorref(0xFF, 0, 0);
    // b adds 0004 to the default 0200, giving 0204. The inner c turns one piece green and the
    // outer red comes back after it. Outside every c the piece has kNoColor and so takes the
    // element's colour.
    const Expect expected[] = {
        {u"a", 0x0200, red}, {u"BBBB", 0x0204, red},
        {u"c", 0x0200, red}, {u"g", 0x0200, platform::MakeColorref(0, 0xFF, 0)},
        {u"c", 0x0200, red}, {u"dddd", 0x0200, kNoColor},  // the element's own colour
    };
    const auto& pieces = rt->Pieces();
    ASSERT_EQ(pieces.size(), std::size(expected));
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        EXPECT_EQ(pieces[i].text, expected[i].text) << i;
        EXPECT_EQ(pieces[i].font, expected[i].font) << i;
        EXPECT_EQ(pieces[i].color, expected[i].color) << i;
    }
    // And so they are drawn: red bold text, then the element's blue.
    const platform::Bitmap b = Paint();
    // The bold piece is drawn red. The last piece, with no colour of its own, is drawn in the
    // element's blue.
    EXPECT_TRUE(test::HasColor(b, pieces[1].rect, 0xFFFF0000));
    EXPECT_FALSE(test::HasColor(b, pieces[5].rect, 0xFFFF0000));
    EXPECT_TRUE(test::HasColor(b, pieces[5].rect, 0xFF0000FF));
}

TEST_F(RichText, ASpaceBetweenTagsNeedsAReference) {
    // The XML reader drops whitespace standing alone between two tags.
    auto* rt = Load("<richtext id=\"1\" pos=\"0,0,-0,-0\"><b>x</b> <i>y</i></richtext>");
    ASSERT_NE(rt, nullptr);
    EXPECT_EQ(Joined(*rt), u"xy");
    // A numeric character reference is kept as text, so the space survives.
    rt = Load("<richtext id=\"1\" pos=\"0,0,-0,-0\"><b>x</b>&#32;<i>y</i></richtext>");
    EXPECT_EQ(Joined(*rt), u"x y");
}

TEST_F(RichText, VerticalAlignmentPlacesSmallTextInTheLine) {
    Styles("<class name=\"tall\" linespacing=\"40\"/>");
    // align "c" centres a piece in the 40-pixel line and "b" puts it at the bottom. The unknown
    // "x" leaves it at the top.
    auto* rt = Load(
        "<richtext id=\"1\" class=\"tall\" pos=\"0,0,-0,-0\">"
        "t<g align=\"c\">c</g><g align=\"b\">b</g><g align=\"x\">x</g></richtext>");
    ASSERT_NE(rt, nullptr);
    const int h = FontOf(0)->GetMetrics().height;
    const auto& p = rt->Pieces();
    ASSERT_EQ(p.size(), 4u);
    EXPECT_EQ(p[0].rect.top, 0);
    // For example, a 16-pixel font gives (40 - 16) / 2 = 12 here and 40 - 16 = 24 for the
    // bottom-aligned piece.
    EXPECT_EQ(p[1].rect.top, (40 - h) / 2);
    EXPECT_EQ(p[2].rect.top, 40 - h);
    EXPECT_EQ(p[3].rect.top, 0);
}

TEST_F(RichText, OffsetsMoveThePenAndWrapOntoFollowingLines) {
    // 0x50 = 80 pixels, 0x104 = 260 pixels in a 100-pixel line.
    auto* rt = Load(
        "<richtext id=\"1\" pos=\"0,0,100,200\">a<o offset=\"50\"/>b<br/>"
        "<o offset=\"104\"/>c</richtext>");
    ASSERT_NE(rt, nullptr);
    const auto& p = rt->Pieces();
    ASSERT_EQ(p.size(), 3u);
    // "b" starts 80 pixels after the end of "a" on the same line.
    EXPECT_EQ(p[1].rect.left, p[0].rect.right + 80);
    // After the br the pen is at y 20. The 260-pixel offset passes two full 100-pixel lines (y 40
    // and 60) and leaves 60, so "c" sits at x 60 on y 60.
    EXPECT_EQ(p[2].rect.top, 20 + 2 * 20);
    EXPECT_EQ(p[2].rect.left, 60);
}

TEST_F(RichText, ALinkThatDoesNotFitMovesToTheNextLineWhole) {
    Styles("<class name=\"lnk\" font=\"0004\" crtext=\"0000FF\" crhover=\"FF0000\"/>");
    // 0x46 = 70 pixels of a 100-pixel line are taken before the link.
    auto* rt = Load(
        "<richtext id=\"1\" linkclass=\"lnk\" pos=\"0,0,100,100\"><o offset=\"46\"/>"
        "<a id=\"42\">abcdefg</a>z</richtext>");
    ASSERT_NE(rt, nullptr);
    // The link is measured in the link class's bold font, which is the font its piece uses.
    const int width = FontOf(0x0004)->MeasureLine(u"abcdefg").cx;
    ASSERT_GT(width, 30) << "the link must not fit the rest of the line";
    ASSERT_EQ(rt->Links().size(), 1u);
    const auto& link = rt->Links()[0];
    EXPECT_EQ(link.text, u"abcdefg");
    EXPECT_EQ(link.id, 42);
    // The link moves whole to the start of the next line at y 20 instead of being split at the end
    // of the first.
    EXPECT_EQ(link.rect.left, 0);
    EXPECT_EQ(link.rect.top, 20);
    EXPECT_EQ(link.rect.Width(), width);
    // The link's colours come from linkclass, since the a tag sets none.
    EXPECT_EQ(link.color, platform::MakeColorref(0, 0, 0xFF));
    EXPECT_EQ(link.hoverColor, platform::MakeColorref(0xFF, 0, 0));
    // One piece for the whole link, in the link class's font; the text after
    // it continues on the link's line.
    ASSERT_EQ(rt->Pieces().size(), 2u);
    EXPECT_EQ(rt->Pieces()[0].font, 0x0004);
    // "z" follows the link on its new line instead of going back to the first.
    EXPECT_EQ(rt->Pieces()[1].rect.top, 20);
}

TEST_F(RichText, TheLinkUnderTheMouseShowsItsHoverColour) {
    auto* rt = Load(
        "<richtext id=\"1\" pos=\"0,0,-0,-0\">see <a id=\"5\" color=\"0000FF\" "
        "hover_color=\"FF0000\">here</a> and <a id=\"6\" color=\"0000FF\">there</a></richtext>");
    ASSERT_NE(rt, nullptr);
    ASSERT_EQ(rt->Links().size(), 2u);
    const Rect first = rt->Links()[0].rect;
    const Rect second = rt->Links()[1].rect;
    // Two pixels in from the link's left edge, at its vertical middle.
    const Point onFirst{first.left + 2, first.top + first.Height() / 2};

    platform::Bitmap b = Paint();
    EXPECT_TRUE(test::HasColor(b, first, 0xFF0000FF));
    EXPECT_FALSE(test::HasColor(b, first, 0xFFFF0000));

    // Over: the link turns red and only its own rectangle is repainted.
    Move({1, 1});
    EXPECT_EQ(rt->HotLink(), -1);
    Move(onFirst);
    EXPECT_EQ(rt->HotLink(), 0);
    EXPECT_TRUE(Repainted(first));
    EXPECT_FALSE(Repainted(second));
    b = Shown();
    EXPECT_TRUE(test::HasColor(b, first, 0xFFFF0000));
    // The second link has no hover_color and is not hovered, so it stays blue.
    EXPECT_TRUE(test::HasColor(b, second, 0xFF0000FF));

    // Away onto plain text, then out of the element: blue again.
    Move({1, first.top + 2});
    EXPECT_EQ(rt->HotLink(), -1);
    Move(onFirst);
    Leave();
    EXPECT_EQ(rt->HotLink(), -1);
    b = Shown();
    EXPECT_FALSE(test::HasColor(b, first, 0xFFFF0000));
}

TEST_F(RichText, ClickingALinkSendsTheLinksIdStepByStep) {
    // Without an id of its own the element gets no command from the host,
    // so every command here is a link's.
    LoadBody(
        "<richtext pos=\"0,0,-0,-0\"><a id=\"42\">first</a> gap "
        "<a id=\"43\">second</a></richtext>");
    // With no id, the element cannot be looked up by id, so it is taken as the body's first child.
    auto* rt = dynamic_cast<CBkRichText*>(view().Body().Children().at(0).get());
    ASSERT_NE(rt, nullptr);
    ASSERT_EQ(rt->Links().size(), 2u);
    auto centre = [](const Rect& r) {
        return Point{r.left + r.Width() / 2, r.top + r.Height() / 2};
    };
    const Point a = centre(rt->Links()[0].rect);
    const Point b = centre(rt->Links()[1].rect);
    // Three pixels right of the first link, on the " gap " text between the links.
    const Point gap{rt->Links()[0].rect.right + 3, a.y};

    Move(a);
    Down(a);
    EXPECT_TRUE(TakeNotices().empty()) << "nothing on the way down";
    Move(gap);  // away
    Move(a);    // back
    // Leaving and coming back while held still counts. The release over the pressed link sends its
    // command.
    Up(a);
    auto got = TakeNotices();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].code, kNotifyCommand);
    EXPECT_EQ(got[0].itemId, 42u) << "the link's id";
    EXPECT_EQ(got[0].tag, "richtext");
    // The command comes from the view, tagged with the element's name, carrying the link's id as
    // item.
    EXPECT_EQ(got[0].idFrom, kViewExId);

    // Down on one link and up on the other, or off every link: nothing.
    Move(a);
    Down(a);
    Move(b);
    Up(b);
    Move(a);
    Down(a);
    Move(gap);
    Up(gap);
    EXPECT_TRUE(TakeNotices().empty());

    // A disabled element gets no press at all.
    rt->ModifyState(kStateDisabled, 0);
    Click(b);
    EXPECT_TRUE(TakeNotices().empty());
}

TEST_F(RichText, AnElementWithAnIdAlsoGetsItsOwnCommandAfterTheLinks) {
    // With id 1 on the element, one click gives the link's command first and the element's own
    // command second.
    auto* rt = Load("<richtext id=\"1\" pos=\"0,0,-0,-0\"><a id=\"42\">link</a></richtext>");
    ASSERT_NE(rt, nullptr);
    const Rect link = rt->Links().at(0).rect;
    Click({link.left + 2, link.top + 2});
    const auto got = TakeNotices();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].itemId, 42u);
    EXPECT_EQ(got[1].itemId, 1u);
}

TEST_F(RichText, ContentSizeFollowsTheLines) {
    Styles("<class name=\"m\" x-margin=\"4\"/>");
    // pos gives only the origin, so the size comes from the content. Width is "abc" plus x-margin
    // 4 on each side, and height is two lines of 20.
    auto* rt = Load("<richtext id=\"1\" class=\"m\" pos=\"10,10\">abc<br/>de</richtext>");
    ASSERT_NE(rt, nullptr);
    const int w = FontOf(0)->MeasureLine(u"abc").cx;
    EXPECT_EQ(rt->GetRect(), (Rect{10, 10, 10 + w + 8, 10 + 40}));
}

TEST_F(RichText, PicturesFlowWithTheTextInTheExtendedTag) {
    // The picture path is written in Windows form, and backslashes are doubled in the second src
    // because the markup escapes them.
    const std::string picture = U8(test::WinFolder(test::DataDir() / "ui" / "res" / "104.png"));
    const std::string markup = "id=\"1\" pos=\"0,0,-0,-0\">a<img src=\"" + picture +
                               "\" offset=\"2\"/>b<img src=\"Z:\\\\no\\\\such.png\"/>c";
    LoadBody("<richtextex " + markup + "</richtextex>", 200, 100);
    auto* ex = Element<CBkRichText>(1);
    ASSERT_NE(ex, nullptr);
    const auto& p = ex->Pieces();
    ASSERT_EQ(p.size(), 4u) << "the missing picture is skipped";
    ASSERT_TRUE(p[1].picture);
    // The 48x48 picture starts right where "a" ends, moved down by its offset of 2, and "b"
    // follows straight after it.
    EXPECT_EQ(p[1].rect, Rect::FromSize(p[0].rect.right, 2, 48, 48));
    EXPECT_EQ(p[2].rect.left, p[1].rect.right);
    const platform::Bitmap b = Paint();
    // x is the picture's horizontal centre. y 30 lies between its top at 2 and its bottom at 50.
    EXPECT_EQ(b.Pixel(p[1].rect.left + 24, 30), 0xFFFF00FFu);

    // The plain tag shows no pictures.
    LoadBody("<richtext " + markup + "</richtext>", 200, 100);
    // The same markup under the plain tag keeps only "a", "b" and "c".
    EXPECT_EQ(Element<CBkRichText>(1)->Pieces().size(), 3u);
}

TEST_F(RichText, DeepNestingIsCutAndStillLaysOut) {
    std::string markup;
    // 80 levels of b, deeper than the nesting the control keeps.
    for (int i = 0; i < 80; ++i) {
        markup += "<b>";
    }
    markup += "deep";
    for (int i = 0; i < 80; ++i) {
        markup += "</b>";
    }
    auto* rt = Load("<richtext id=\"1\" pos=\"0,0,-0,-0\">top" + markup + "</richtext>");
    ASSERT_NE(rt, nullptr);
    // Only "top" is kept, because the over-deep content is dropped. Painting afterwards must still
    // complete.
    ASSERT_EQ(rt->Pieces().size(), 1u);
    EXPECT_EQ(rt->Pieces()[0].text, u"top");
    Paint();
}

TEST_F(RichText, MarkupCanBeReplacedAtRunTime) {
    auto* rt = Load("<richtext id=\"1\" pos=\"0,0,-0,-0\">old</richtext>");
    ASSERT_NE(rt, nullptr);
    // The replacement is a whole richtext document. It rebuilds both the pieces and the links.
    EXPECT_TRUE(rt->SetMarkupText("<richtext>new <a id=\"9\">link</a></richtext>"));
    EXPECT_EQ(Joined(*rt), u"new link");
    EXPECT_EQ(rt->Links().size(), 1u);
    // Markup that fails to parse returns false and leaves the previous content in place.
    EXPECT_FALSE(rt->SetMarkupText("<richtext>unclosed"));
    EXPECT_EQ(Joined(*rt), u"new link");
}

}  // namespace
}  // namespace zeph::ui
