// The evaluation observer: what a condition's evaluation tells, in order,
// on a temporary machine. The trace lines are written here by hand from
// the evaluation's rules, not taken from a run.
#include "rules/evaluation_observer.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "base/format.h"
#include "base/strings.h"
#include "rules/check_parser.h"
#include "rules/install_config.h"
#include "tests/rules/condition_documents.h"
#include "tests/rules/test_machine.h"

namespace zeph {
namespace {

// Suffix naming the registry view a read used. It is empty when the read carries no view, so an
// OS-version read prints as "read 4 : found 19". Wow64_64 gives " [64]", Wow64_32 gives " [32]",
// and any other view gives " [default]".
const char* ViewWord(const std::optional<platform::RegView>& view) {
    if (!view) {
        return "";
    }
    switch (*view) {
        case platform::RegView::Wow64_64:
            return " [64]";
        case platform::RegView::Wow64_32:
            return " [32]";
        default:
            return " [default]";
    }
}

// Every call as one line.
class TraceObserver : public IEvaluationObserver {
  public:
    // Prints the kind as its integer, then the place, then a space and the name only when the name
    // is non-empty, then the view suffix, "found " when the read succeeded, and the detail. With
    // place and name both empty this gives "read 4 : found 19".
    void OnRead(const MachineRead& read) override {
        lines.push_back(Format("read %d %s%s%s%s: %s%s", static_cast<int>(read.kind),
                               U8(read.place).c_str(), read.name.empty() ? "" : " ",
                               U8(read.name).c_str(), ViewWord(read.view),
                               read.found ? "found " : "", U8(read.detail).c_str()));
    }
    // Leaf id and the integer that leaf answered, e.g. "leaf 2 = 1" once the service key is
    // registered.
    void OnLeafAnswer(const ICheckLeaf& leaf, int32_t answer) override {
        lines.push_back(Format("leaf %d = %d", leaf.Id(), answer));
    }
    // Shows the item's own expression, the same expression with each leaf id replaced by that
    // leaf's answer, and the outcome as an integer. Value 1&~2 with leaves 1 and 2 both answering
    // 1 prints "item 1 1&~2 -> 1&~1 = 0".
    void OnItemEvaluated(const KCheckItem& item, std::u16string_view leafExpression,
                         ItemOutcome outcome) override {
        lines.push_back(Format("item %d %s -> %s = %d", item.id, U8(item.value).c_str(),
                               U8(leafExpression).c_str(), static_cast<int>(outcome)));
    }
    // The three flags print as 0 or 1.
    void OnConditionTerm(int32_t itemId, bool itemFound, bool negated, bool counted) override {
        lines.push_back(
            Format("term %d found=%d negated=%d counted=%d", itemId, itemFound, negated, counted));
    }
    // Prints the condition text, the condition with each item id replaced by its term's value
    // after negation, and the result as ToInt gives it. An evaluation that ends before
    // substitution leaves the middle part empty.
    void OnConditionEvaluated(std::string_view condition, std::u16string_view itemExpression,
                              ConditionResult result) override {
        lines.push_back(Format("condition %s -> %s = %d", std::string(condition).c_str(),
                               U8(itemExpression).c_str(), ToInt(result)));
    }
    // elapsedDays prints as -1 when no elapsed time is given.
    void OnUninstallInterval(int32_t days, std::optional<int64_t> elapsedDays,
                             ConditionResult result) override {
        lines.push_back(Format("interval %d elapsed=%lld = %d", days,
                               elapsedDays ? static_cast<long long>(*elapsedDays) : -1LL,
                               ToInt(result)));
    }

    // Lines are kept in call order, so a test can compare the whole sequence or pick entries by
    // index.
    std::vector<std::string> lines;
};

using test::Windows10;
using test::WithChecks;

// Trace of ~1|3: item 1 computes 1&~1 = 0, the leading ~ turns that term into 1, and the absent
// item 3 counts as 1. That gives 1|1 and Holds, which ToInt prints as 0.
TEST(EvaluationObserver, TellsReadsAnswersItemsTermsAndTheConditionInOrder) {
    // Windows 10 on a 32-bit machine: OS version code 19.
    test::TestMachine machine(Windows10(platform::ProcessorArchitecture::Intel));
    // Registers the ZephGuard service, which leaf 2 reads as kind 3 and answers 1 for.
    machine.Reg(test::kZephGuardService);
    KInstallConfigMgr config;
    ASSERT_EQ(config.ParseInstallConfig(WithChecks(test::kExampleItem)), ConfigResult::Ok);
    TraceObserver observer;
    int32_t failed = 0;
    std::u16string detail;
    // failed and detail are outputs this test does not inspect; only the result and the observer's
    // lines are checked.
    EXPECT_EQ(config.CheckCondition("~1|3", failed, detail, &observer), ConditionResult::Holds);
    const std::vector<std::string> expected = {
        "read 4 : found 19",
        "leaf 1 = 1",
        R"(read 3 HKLM\SYSTEM\CurrentControlSet\services\ZephGuard ZephGuard: found registered)",
        "leaf 2 = 1",
        "item 1 1&~2 -> 1&~1 = 0",
        "term 1 found=1 negated=1 counted=1",
        // No item 3: true, whatever stands before it.
        "term 3 found=0 negated=0 counted=1",
        "condition ~1|3 -> 1|1 = 0",
    };
    EXPECT_EQ(observer.lines, expected);
}

// Two items share id 4. The first one's value decodes from "1&amp;" to the malformed "1&" and is
// traced with outcome 2. Then the second, well-formed item of that id is evaluated and supplies
// the term.
TEST(EvaluationObserver, AMalformedItemGivesWayToTheNextOfItsId) {
    test::TestMachine machine;
    KInstallConfigMgr config;
    ASSERT_EQ(config.ParseInstallConfig(
                  WithChecks(R"(<item id="4" name="broken" value="1&amp;">)"
                             R"(<leaf id="1" mode="service" name="Absent"/></item>)"
                             R"(<item id="4" name="second" value="1">)"
                             R"(<leaf id="1" mode="service" name="Absent"/></item>)")),
              ConfigResult::Ok);
    TraceObserver observer;
    int32_t failed = 0;
    std::u16string detail;
    EXPECT_EQ(config.CheckCondition("4", failed, detail, &observer), ConditionResult::Fails);
    // Eight lines: a read, a leaf line and an item line for each of the two items, then the term
    // and the condition. Entries 0 and 3 are the service reads and are not compared.
    ASSERT_EQ(observer.lines.size(), 8u);
    EXPECT_EQ(observer.lines[1], "leaf 1 = 0");
    EXPECT_EQ(observer.lines[2], "item 4 1& -> 0& = 2");
    EXPECT_EQ(observer.lines[4], "leaf 1 = 0");
    EXPECT_EQ(observer.lines[5], "item 4 1 -> 0 = 0");
    EXPECT_EQ(observer.lines[6], "term 4 found=1 negated=0 counted=0");
    // The leaf answered 0 for the absent service, so the condition substitutes 0 and fails, traced
    // as 200.
    EXPECT_EQ(observer.lines[7], "condition 4 -> 0 = 200");
}

// With no items defined, only the last line of each trace is checked. An empty condition ends with
// an empty expression and 0. "1 | 2", with spaces, ends with an empty expression and 204. The
// unclosed parenthesis still substitutes both absent items as 1 before ending with 202.
TEST(EvaluationObserver, ConditionsThatEndEarlyStillSayHow) {
    test::TestMachine machine;
    KInstallConfigMgr config;
    ASSERT_EQ(config.ParseInstallConfig(WithChecks("")), ConfigResult::Ok);
    struct Case {
        const char* condition;
        const char* line;
    };
    for (const Case& c :
         {Case{"", "condition  ->  = 0"}, Case{"1 | 2", "condition 1 | 2 ->  = 204"},
          Case{"1|(2", "condition 1|(2 -> 1|(1 = 202"}}) {
        TraceObserver observer;
        int32_t failed = 0;
        std::u16string detail;
        config.CheckCondition(c.condition, failed, detail, &observer);
        // back() on an empty vector is undefined, so an empty trace must stop the case first; the
        // message names the condition.
        ASSERT_FALSE(observer.lines.empty()) << c.condition;
        EXPECT_EQ(observer.lines.back(), c.line);
    }
}

// The registry leaves read the 64-bit view first on a 64-bit machine when
// wow64 is 0, and say what each view held.
TEST(EvaluationObserver, RegistryReadsNameTheViewAndWhatWasThere) {
    test::TestMachine machine(Windows10(platform::ProcessorArchitecture::Amd64));
    // Vendor values go only to the 32-bit view. The first case's 64-bit read therefore reports no
    // such key before the 32-bit read finds Path, and tool.exe gives the regfile case a file to
    // find.
    machine.Reg(
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor]\n\"Path\"=\"C:\\\\Vendor\"\n"
        "\"Count\"=dword:00000000\n",
        platform::RegView::Wow64_32);
    machine.File(u"C:\\Vendor\\tool.exe");
    struct Case {
        const char* leaf;
        std::vector<std::string> lines;
    };
    // Kind 1 lines are registry reads and kind 2 lines are file reads. A found REG_SZ answers 1,
    // while the DWORD 0 and a missing value both answer 0. fullpathfile checks the folder before
    // the named file inside it.
    const Case cases[] = {
        {R"(mode="reg" mainkey="hklm" subkey="SOFTWARE\Vendor" keyname="Path" wow64="0" keytype="1")",
         {R"(read 1 HKLM\SOFTWARE\Vendor Path [64]: no such key)",
          R"(read 1 HKLM\SOFTWARE\Vendor Path [32]: found REG_SZ "C:\Vendor")", "leaf 1 = 1"}},
        // wow64 1: the 32-bit view only.
        {R"(mode="reg" mainkey="hklm" subkey="SOFTWARE\Vendor" keyname="Count" wow64="1" keytype="4")",
         {R"(read 1 HKLM\SOFTWARE\Vendor Count [32]: found REG_DWORD 0)", "leaf 1 = 0"}},
        {R"(mode="reg" mainkey="hklm" subkey="SOFTWARE\Vendor" keyname="None" wow64="1" keytype="1")",
         {R"(read 1 HKLM\SOFTWARE\Vendor None [32]: no such value)", "leaf 1 = 0"}},
        {R"(mode="regfile" mainkey="hklm" subkey="SOFTWARE\Vendor" keyname="Path" name="tool.exe" wow64="1")",
         {R"(read 1 HKLM\SOFTWARE\Vendor Path [32]: found REG_SZ "C:\Vendor")",
          R"(read 2 C:\Vendor\tool.exe: found exists)", "leaf 1 = 1"}},
        {R"(mode="fullpathfile" path="C:\Vendor\" name="gone.dll")",
         {R"(read 2 C:\Vendor\: found exists)", R"(read 2 C:\Vendor\gone.dll: does not exist)",
          "leaf 1 = 0"}},
    };
    for (const Case& c : cases) {
        // A fresh manager for each case, since each case defines item 1 with a different leaf.
        KInstallConfigMgr config;
        ASSERT_EQ(config.ParseInstallConfig(
                      WithChecks(std::string(R"(<item id="1" name="x" value="1"><leaf id="1" )") +
                                 c.leaf + "/></item>")),
                  ConfigResult::Ok);
        TraceObserver observer;
        std::u16string expression;
        bool value = false;
        // EvaluateItem is called directly, so no term or condition lines follow. Its expression
        // and value outputs are not checked here.
        ASSERT_EQ(config.GetCheckParser()->EvaluateItem(1, expression, value, &observer),
                  KCheckParser::ItemLookup::Found);
        observer.lines.pop_back();  // the item line
        EXPECT_EQ(observer.lines, c.lines) << c.leaf;
    }
}

// The uninstall time sits only under HKCR, so the HKLM read (kind 8) finds no value and the HKCR
// read supplies it.
TEST(EvaluationObserver, TheUninstallIntervalSaysWhereItReadTheTime) {
    test::TestMachine machine;
    // Two days and a minute ago, as a 32-bit dword: the elapsed time is a little over two whole
    // days, traced as 2.
    const auto time = static_cast<uint32_t>(std::time(nullptr) - 2 * 86400 - 60);
    machine.Reg(
        "[HKEY_CLASSES_ROOT\\CLSID\\{9B7A98EC-7EF9-468c-ACC8-37C793DBD7E0}\\Implemented "
        "Categories\\{A5F7140E-4311-4ef9-AABC-F55941B5EBE5}]\n" +
        Format("\"uninstall_time\"=dword:%08x\n", time));
    KInstallConfigMgr config;
    TraceObserver observer;
    // 2 elapsed days against an interval of 3 yields UninstalledRecentlyClassRoot, traced as 358.
    EXPECT_EQ(config.CheckUninstallInterval(3, &observer),
              ConditionResult::UninstalledRecentlyClassRoot);
    ASSERT_EQ(observer.lines.size(), 3u);
    EXPECT_EQ(observer.lines[0],
              R"(read 8 HKLM\SOFTWARE\Tarnwell\Antivirus uninstall_time: no such value)");
    // rfind at position 0 is a starts-with test; the rest of the HKCR read line stays unchecked.
    EXPECT_EQ(observer.lines[1].rfind(R"(read 8 HKCR\CLSID\{9B7A98EC)", 0), 0u)
        << observer.lines[1];
    EXPECT_EQ(observer.lines[2], "interval 3 elapsed=2 = 358");
}

}  // namespace
}  // namespace zeph
