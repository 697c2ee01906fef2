// Finding resources (program file first, then the folder), merging
// definition documents (first definition wins), the string table and
// string references, and the program's own embedded definitions.
#include "tests/ui/ui_fixture.h"
#include "ui/program_resources.h"

namespace zeph::ui {
namespace {

using test::TempDir;
using test::UiTest;

// Program-file resources only these tests use.
const std::string kProgramStrings =
    "<string><s id=\"1\">program one</s><s id=\"2\">program two</s></string>";
// The program's "shared" skin cuts 101.png at 32 pixels, so it reads 32 x 32 even where the folder
// defines "shared" differently.
const std::string kProgramSkins =
    "<skins><png name=\"shared\" src=\"101\" subwidth=\"32\"/></skins>";
const std::string kProgramStyles = "<style><class name=\"shared\" crtext=\"FF0000\"/></style>";
// Layout 9011 also exists in the folder in one test, to show the program file's copy wins.
const std::string kProgramLayout = "<layer title=\"program\"/>";

void RegisterTestResources() {
    // The static is initialised once per process, so the table is registered once although SetUp
    // runs for every test.
    static const bool done = [] {
        // Static, so the entries stay valid after the lambda returns; they point into the
        // namespace-scope strings above, which also live to the end of the program.
        static const ProgramResource table[] = {
            {"XML", 9002, reinterpret_cast<const std::uint8_t*>(kProgramStrings.data()),
             kProgramStrings.size()},
            {"XML", 9000, reinterpret_cast<const std::uint8_t*>(kProgramSkins.data()),
             kProgramSkins.size()},
            {"XML", 9001, reinterpret_cast<const std::uint8_t*>(kProgramStyles.data()),
             kProgramStyles.size()},
            {"XML", 9011, reinterpret_cast<const std::uint8_t*>(kProgramLayout.data()),
             kProgramLayout.size()},
        };
        RegisterProgramResources(table);
        return true;
    }();
    (void)done;
}

class Definitions : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        RegisterTestResources();
        // The locator is a singleton; each test gets its own fresh temporary folder, so files
        // written by one test never reach another.
        ResourceLocator::Instance().SetFolder(test::WinFolder(folder.Path()));
    }
    TempDir folder;
};

TEST_F(Definitions, LookupTakesTheProgramFileFirstAndSkipsEmptyFiles) {
    // 9011 is in both places, 9012 only in the folder, 9013 is an empty file and 9014 exists
    // nowhere.
    folder.Write("9011.xml", "<layer title=\"folder\"/>");
    folder.Write("9012.xml", "<layer title=\"folder only\"/>");
    folder.Write("9013.xml", "");
    ResourceLocator& locator = ResourceLocator::Instance();
    EXPECT_EQ(locator.FindOne("xml", 9011), kProgramLayout);
    EXPECT_EQ(locator.FindOne("XML", 9012), "<layer title=\"folder only\"/>");
    // An empty file is treated as not found.
    EXPECT_FALSE(locator.FindOne("xml", 9013));
    EXPECT_FALSE(locator.FindOne("xml", 9014));
    // FindAll returns both copies, the program file's first.
    EXPECT_EQ(locator.FindAll("xml", 9011).size(), 2u);
    EXPECT_EQ(locator.FindAll("xml", 9011)[0], kProgramLayout);
    // Without a folder only the program file counts.
    locator.SetFolder(u"");
    // With an empty folder the folder-only 9012 is no longer found.
    EXPECT_FALSE(locator.FindOne("xml", 9012));
}

TEST_F(Definitions, FirstDefinitionWinsAcrossTheMergedDocuments) {
    // The picture files are copied so the folder's skins can resolve their src numbers.
    for (const char* picture : {"101.png", "102.png", "103.png"}) {
        folder.Write(picture, test::ReadFile(test::DataDir() / "ui" / "res" / picture));
    }
    folder.Write(
        "9002.xml",
        "<string><s id=\"2\">folder two</s><s id=\"3\">folder three</s><s>no id</s></string>");
    folder.Write("9000.xml",
                 "<skins><png name=\"shared\" src=\"102\"/><png name=\"folder\" src=\"103\"/>"
                 "<unknownkind name=\"odd\"/><png src=\"1\"/></skins>");
    folder.Write(
        "9001.xml",
        "<style><class name=\"shared\" crtext=\"00FF00\"/><class name=\"twice\" crtext=\"0000FF\"/>"
        "<class name=\"twice\" crtext=\"FFFFFF\"/><class crtext=\"123456\"/></style>");
    ResourceLocator& locator = ResourceLocator::Instance();
    ASSERT_TRUE(locator.LoadStrings(9002));
    ASSERT_TRUE(locator.LoadSkins(9000));
    ASSERT_TRUE(locator.LoadStyles(9001));

    const BkString& strings = BkString::Instance();
    // Id 2 keeps the program's text, id 3 comes from the folder, and the entry without an id is
    // dropped, leaving 3 strings.
    EXPECT_EQ(strings.GetString(1), u"program one");
    EXPECT_EQ(strings.GetString(2), u"program two");
    EXPECT_EQ(strings.GetString(3), u"folder three");
    EXPECT_EQ(strings.Size(), 3u);

    // "shared" keeps the program's 32 x 32 cut instead of the folder's 102 picture.
    EXPECT_EQ(GetSkinSize(GetSkin("shared")), (platform::Size{32, 32}));
    EXPECT_EQ(GetSkinSize(GetSkin("folder")), (platform::Size{20, 10}));
    // The unknown element kind and the nameless png are skipped, leaving only "shared" and
    // "folder".
    EXPECT_EQ(GetSkin("odd"), nullptr);
    EXPECT_EQ(BkSkinPool::Instance().Size(), 2u);

    const BkStylePool& styles = BkStylePool::Instance();
    EXPECT_EQ(styles.FindStyle("shared").crText, platform::MakeColorref(255, 0, 0));
    // Of the two "twice" classes in one document the first (blue) wins; the nameless class is
    // skipped.
    EXPECT_EQ(styles.FindStyle("twice").crText, platform::MakeColorref(0, 0, 255));
    // An undefined name answers with the default class.
    EXPECT_EQ(styles.FindStyle("nobody").crText, kNoColor);
    EXPECT_EQ(styles.FindStyle("nobody").textMode, 0x28u);
}

TEST_F(Definitions, LoadingEmptiesFirstAndReportsOnlyMissingDocuments) {
    ResourceLocator& locator = ResourceLocator::Instance();
    ASSERT_TRUE(locator.LoadStrings(9002));
    // The root is never closed, so this document does not parse.
    folder.Write("9102.xml", "<string><s id=\"4\">four</s>");  // does not parse
    // A found document reports success even when broken; the strings loaded before are emptied
    // first and none are added, so the size is 0.
    EXPECT_TRUE(locator.LoadStrings(9102));
    EXPECT_EQ(BkString::Instance().Size(), 0u);
    // false only when no document with that number exists anywhere.
    EXPECT_FALSE(locator.LoadStrings(9103));
    EXPECT_FALSE(locator.LoadSkins(9103));
    EXPECT_FALSE(locator.LoadStyles(9103));
    // A broken document does not stop the others.
    folder.Write("9001.xml", "<style><class name=");
    // The broken folder file does not stop the program's 9001, which still defines "shared".
    EXPECT_TRUE(locator.LoadStyles(9001));
    EXPECT_TRUE(BkStylePool::Instance().Has("shared"));
    // A wrong root counts as not loaded.
    folder.Write("9104.xml", "<skins><png name=\"x\" src=\"1\"/></skins>");
    // A skins root loaded as styles still reports true, but adds no class.
    EXPECT_TRUE(locator.LoadStyles(9104));
    EXPECT_FALSE(BkStylePool::Instance().Has("x"));
}

TEST_F(Definitions, SwitchingTheFolderEmptiesTheImageCaches) {
    TempDir other;
    // 101.png is 96 wide and 104.png 48 wide, so the width tells which folder's file was read.
    const std::string red = test::ReadFile(test::DataDir() / "ui" / "res" / "101.png");
    const std::string green = test::ReadFile(test::DataDir() / "ui" / "res" / "104.png");
    folder.Write("700.png", red);
    other.Write("700.png", green);
    auto first = BkPngPool::Instance().Get(700);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Width(), 96);
    ResourceLocator::Instance().SetFolder(
        test::WinFolder(folder.Path()));  // the same folder keeps them
    // The same cached pointer comes back after setting the same folder again.
    EXPECT_EQ(BkPngPool::Instance().Get(700), first);
    ResourceLocator::Instance().SetFolder(test::WinFolder(other.Path()));
    // A different folder empties the cache, so 700 is read again, now from the other folder.
    auto second = BkPngPool::Instance().Get(700);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->Width(), 48);
}

TEST_F(Definitions, StringReferences) {
    BkString::Instance().LoadDocument(
        "<string><s id=\"0\">face</s><s id=\"7\">SEVEN</s><s id=\"8\"></s>"
        "<s id=\"9\">loop %str9% again</s><s id=\"-1\">negative</s></string>");
    struct Case {
        const char16_t* text;
        const char16_t* expected;
    };
    // A reference is replaced only when its id is a positive number ended by %; an unknown
    // positive id, even one too large for any integer, becomes empty. Id 0, a negative, a
    // non-number or a missing % leaves that reference and every later one in the text as written.
    const Case cases[] = {
        {u"prefix %str7% suffix", u"prefix SEVEN suffix"},
        {u"%str7%%str7%", u"SEVENSEVEN"},
        // An empty string between two references takes none of them along.
        {u"%str8%%str7%", u"SEVEN"},
        {u"a %str0% b %str7%", u"a %str0% b %str7%"},
        {u"unknown %str12345% id", u"unknown  id"},
        {u"no close %str7 here", u"no close %str7 here"},
        {u"not a number %strX% %str7%", u"not a number %strX% %str7%"},
        {u"%str-3% %str7%", u"%str-3% %str7%"},
        // A string that holds a reference is not expanded again.
        {u"<%str9%>", u"<loop %str9% again>"},
        {u"%str99999999999999999999% end", u" end"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReplaceStringReferences(c.text, BkString::Instance()), c.expected)
            << Utf16ToUtf8(c.text);
    }
    // A negative id is not kept in the table.
    EXPECT_FALSE(BkString::Instance().GetString(-1));
}

TEST_F(Definitions, ElementTextGetsItsReferencesReplacedAtLoad) {
    BkString::Instance().LoadDocument("<string><s id=\"7\">七</s></string>");
    CBkViewImpl view(HostKind::ViewEx);
    ASSERT_TRUE(view.LoadLayoutText(Layer("<body><text id=\"1\">前%str7%后</text></body>")));
    // The reference was replaced when the layout was loaded, with the text around it kept.
    EXPECT_EQ(view.FindElementById(1)->Text(), u"前七后");
}

TEST_F(Definitions, TheProgramsOwnDefinitionsAreEmbedded) {
    ResourceLocator& locator = ResourceLocator::Instance();
    // With no folder, every document below must come from the program file itself.
    locator.SetFolder(u"");
    // Each of these numbers must be found among the program's embedded resources.
    for (int number : {10000, 10001, 10002, 11001, 11008}) {
        EXPECT_TRUE(FindProgramResource("XML", number)) << number;
    }
    ASSERT_TRUE(locator.LoadStrings(10002));
    ASSERT_TRUE(locator.LoadSkins(10000));
    ASSERT_TRUE(locator.LoadStyles(10001));
    // String 0 comes from the embedded string table 10002.
    EXPECT_EQ(BkString::Instance().GetString(0), u"微软雅黑");
    EXPECT_EQ(GetSkinSize(GetSkin("minimize")), (platform::Size{32, 32}));
    EXPECT_EQ(GetSkinSize(GetSkin("fast_install_btn")), (platform::Size{140, 36}));
    EXPECT_FALSE(IgnoresState(GetSkin("close")));
    // The banners are the program's own too, so the built-in set needs no
    // folder.
    EXPECT_EQ(GetSkinSize(GetSkin("mainbg_banner0")), (platform::Size{458, 224}));
    EXPECT_TRUE(BkStylePool::Instance().Has("new_msg_text_end"));
}

TEST_F(Definitions, ProgramPicturesWinOverFolderFilesOfTheSameNumber) {
    ResourceLocator& locator = ResourceLocator::Instance();
    const std::string big = test::ReadFile(test::DataDir() / "ui" / "res" / "104.png");
    // 1.png and 900.png in the folder are the 48 x 48 square picture; a folder 10000.xml adds one
    // more skin.
    folder.Write("1.png", big);
    folder.Write("900.png", big);
    folder.Write("10000.xml", "<skins><png name=\"folder_only\" src=\"900\"/></skins>");
    ASSERT_TRUE(locator.LoadSkins(10000));
    // "close" keeps its embedded 32 x 32 size in spite of the folder's pictures.
    EXPECT_EQ(GetSkinSize(GetSkin("close")), (platform::Size{32, 32}));
    // A number the program lacks comes from the folder.
    EXPECT_EQ(GetSkinSize(GetSkin("folder_only")), (platform::Size{48, 48}));
}

}  // namespace
}  // namespace zeph::ui
