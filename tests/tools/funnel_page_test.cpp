// The funnel's arithmetic and its page on a small store written by hand:
// the page is parsed as XML and its numbers read back; Chromium renders it
// when it is installed.
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "base/format.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tool_run.h"
#include "tools/analysis/funnel.h"
#include "tools/analysis/report_source.h"
#include "tools/analysis/result_meanings.h"

namespace zeph::analysis {
namespace {

namespace fs = std::filesystem;

// Install-step reports held in memory, as a store would give them.
class FakeSource : public IReportSource {
  public:
    void Step(const char* idex, int32_t step, int32_t result = 0, int32_t file = 0,
              int32_t item = 0, const std::string& detail = "", int32_t tid = 716) {
        StoredRow row;
        row.id = static_cast<int64_t>(m_rows.size()) + 1;
        row.receivedAt = 1767225600 + row.id;  // 2026-01-01
        row.tableNo = 7988;
        row.cid = 222;
        row.tid = tid;
        row.idex = idex;
        row.fields = Format(R"([4,1,%d,%d,"{}",20,"did",0,"0","0","0","0",0,0,%d,%d,"%s"])", step,
                            result, file, item, detail.c_str());
        m_rows.push_back(row);
    }
    void Raw(const std::string& fields) {
        StoredRow row;
        row.id = static_cast<int64_t>(m_rows.size()) + 1;
        row.tableNo = 7988;
        row.cid = 222;
        row.tid = 716;
        row.idex = "X";
        row.fields = fields;
        m_rows.push_back(row);
    }

    bool ForEachRow(const RowFilter& filter, const std::function<bool(const StoredRow&)>& fn,
                    std::string& /*error*/) override {
        for (const StoredRow& row : m_rows) {
            if (row.tableNo != filter.tableNo || (filter.tid && row.tid != *filter.tid) ||
                (filter.since && row.receivedAt < *filter.since)) {
                continue;
            }
            if (!fn(row)) {
                break;
            }
        }
        return true;
    }

  private:
    std::vector<StoredRow> m_rows;
};

// Four machines: one installs, one is refused, one fails its downloads and
// one has a package refused by item 3.
FakeSource SmallStore() {
    FakeSource source;
    for (int32_t step : {0, 11, 20, 21, 30}) {
        for (const char* machine : {"A", "B", "C", "D"}) {
            const int32_t result = (step == 21 && std::strcmp(machine, "B") == 0) ? 200 : 0;
            if (std::strcmp(machine, "B") == 0 && step > 21) {
                continue;
            }
            source.Step(machine, step, result);
        }
    }
    source.Step("A", 31, 0, 1);
    source.Step("A", 40);
    source.Step("A", 41, 0, 1);
    source.Step("A", 50);
    source.Step("A", 51, 0, 1);
    source.Step("C", 31, 250, 1);
    source.Step("C", 31, 250, 2);
    // A detail with markup in it, to see it escaped.
    source.Step("D", 31, 200, 1, 3, "<b>&amp;");
    source.Raw("not json");
    return source;
}

TEST(Funnel, CountsDistinctMachinesPerStageAndSortsCodes) {
    FakeSource source = SmallStore();
    source.Step("A", 0);  // a second run of A
    Funnel funnel;
    std::string error;
    ASSERT_TRUE(BuildFunnel(source, {}, funnel, error));
    ASSERT_EQ(funnel.channels.size(), 1u);
    const ChannelFunnel& channel = funnel.channels[0];
    EXPECT_EQ(channel.runs, 5);
    EXPECT_EQ(channel.machines, 4);
    std::vector<int32_t> reached;
    for (const auto& stage : channel.stages) {
        reached.push_back(stage.machines);
    }
    EXPECT_EQ(reached, (std::vector<int32_t>{4, 4, 3, 1, 1, 1}));
    EXPECT_EQ(funnel.unreadable, 1);
    ASSERT_EQ(channel.failures.size(), 2u);
    EXPECT_EQ(channel.failures[1].step, 31);
    EXPECT_EQ(channel.failures[1].reports, 3);
    ASSERT_EQ(channel.failures[1].codes.size(), 2u);
    EXPECT_EQ(channel.failures[1].codes[0].code, 250);  // 2 reports before 1
    EXPECT_EQ(channel.failures[1].codes[0].machines, 1);
}

TEST(Funnel, SinceTakesDatesTimesAndSecondsInUtc) {
    struct Case {
        const char* text;
        std::optional<int64_t> seconds;
    };
    for (const Case& c : {Case{"2026-01-01", 1767225600}, Case{"2026-01-01T08:30:00", 1767256200},
                          Case{"1767225600", 1767225600}, Case{"2026-02-30", std::nullopt},
                          Case{"2026-1-1", std::nullopt}, Case{"yesterday", std::nullopt},
                          Case{"", std::nullopt}}) {
        EXPECT_EQ(ParseSince(c.text), c.seconds) << c.text;
    }
}

// The page as XML: element by class, attribute and text.
const tinyxml2::XMLElement* Find(const tinyxml2::XMLElement* from, const char* name,
                                 const char* attribute, const std::string& value) {
    for (const auto* child = from->FirstChildElement(); child;
         child = child->NextSiblingElement()) {
        const char* found = attribute ? child->Attribute(attribute) : nullptr;
        if (std::strcmp(child->Name(), name) == 0 &&
            (attribute == nullptr || (found && value == found))) {
            return child;
        }
        if (const auto* inner = Find(child, name, attribute, value)) {
            return inner;
        }
    }
    return nullptr;
}

void Collect(const tinyxml2::XMLElement* from, std::vector<const tinyxml2::XMLElement*>& all) {
    for (const auto* child = from->FirstChildElement(); child;
         child = child->NextSiblingElement()) {
        all.push_back(child);
        Collect(child, all);
    }
}

std::string Cell(const tinyxml2::XMLElement* row, const char* cls) {
    for (const auto* cell = row->FirstChildElement("td"); cell;
         cell = cell->NextSiblingElement("td")) {
        const char* c = cell->Attribute("class");
        if (c && std::string(c).find(cls) != std::string::npos) {
            return cell->GetText() ? cell->GetText() : "";
        }
    }
    return "";
}

TEST(FunnelPage, CarriesTheNumbersInWellFormedSelfContainedMarkup) {
    FakeSource source = SmallStore();
    Funnel funnel;
    std::string error;
    ASSERT_TRUE(BuildFunnel(source, {}, funnel, error));
    const std::string html = FunnelHtml(funnel, "Store t.sqlite");
    tinyxml2::XMLDocument page;
    ASSERT_EQ(page.Parse(html.c_str()), tinyxml2::XML_SUCCESS) << page.ErrorStr();
    const tinyxml2::XMLElement* root = page.RootElement();
    ASSERT_STREQ(root->Name(), "html");

    const auto* section = Find(root, "section", "id", "channel-222-716");
    ASSERT_NE(section, nullptr);
    const auto* stages = Find(section, "table", "class", "stages");
    ASSERT_NE(stages, nullptr);
    const std::map<std::string, std::string> machines = {{"0", "4"},  {"11", "4"}, {"21", "3"},
                                                         {"31", "1"}, {"41", "1"}, {"51", "1"}};
    for (const auto& [step, count] : machines) {
        const auto* row = Find(stages, "tr", "data-step", step);
        ASSERT_NE(row, nullptr) << step;
        EXPECT_EQ(Cell(row, "machines"), count) << step;
    }
    const auto* failure = Find(section, "tr", "data-code", "250");
    ASSERT_NE(failure, nullptr);
    EXPECT_STREQ(failure->Attribute("data-step"), "31");
    EXPECT_EQ(Cell(failure, "reports"), "2");
    const auto* refusal = Find(Find(section, "table", "class", "refusals"), "tr", "data-item", "3");
    ASSERT_NE(refusal, nullptr);
    EXPECT_STREQ(refusal->Attribute("data-file"), "1");
    EXPECT_STREQ(refusal->FirstChildElement("td")
                     ->NextSiblingElement("td")
                     ->NextSiblingElement("td")
                     ->GetText(),
                 "<b>&amp;");

    // The funnel chart: one bar per stage, the first the widest.
    const auto* chart = Find(section, "svg", "class", "funnel-chart");
    ASSERT_NE(chart, nullptr);
    std::vector<const tinyxml2::XMLElement*> all;
    Collect(chart, all);
    std::vector<int> widths;
    for (const auto* element : all) {
        if (std::strcmp(element->Name(), "rect") == 0) {
            widths.push_back(element->IntAttribute("width"));
        }
    }
    ASSERT_EQ(widths.size(), 6u);
    EXPECT_GT(widths[0], widths[3]);
    EXPECT_EQ(widths[3], widths[5]);

    // Nothing is fetched and nothing runs.
    all.clear();
    Collect(root, all);
    for (const auto* element : all) {
        EXPECT_STRNE(element->Name(), "script");
        EXPECT_STRNE(element->Name(), "link");
        EXPECT_STRNE(element->Name(), "img");
        EXPECT_EQ(element->Attribute("src"), nullptr);
        EXPECT_EQ(element->Attribute("href"), nullptr);
    }
    EXPECT_EQ(html.find("url("), std::string::npos);
    EXPECT_NE(html.find("1 install-step reports could not be read"), std::string::npos);
}

std::string FindChromium() {
    for (const char* candidate : {"/usr/bin/chromium", "/usr/bin/chromium-browser"}) {
        if (fs::exists(candidate)) {
            return candidate;
        }
    }
    return "";
}

TEST(FunnelPage, ChromiumRendersIt) {
    const std::string chromium = FindChromium();
    if (chromium.empty()) {
        GTEST_SKIP() << "Chromium is not installed (Debian package chromium); the page's markup "
                        "is checked by CarriesTheNumbersInWellFormedSelfContainedMarkup";
    }
    FakeSource source = SmallStore();
    Funnel funnel;
    std::string error;
    ASSERT_TRUE(BuildFunnel(source, {}, funnel, error));
    test::TempDir dir;
    const fs::path page = dir.Write("funnel.html", FunnelHtml(funnel, "Store t.sqlite"));
    const std::string flags =
        "--headless --no-sandbox --disable-gpu --disable-background-networking "
        "--disable-component-update --disable-sync --no-first-run --user-data-dir='" +
        (dir.Path() / "profile").string() + "' ";
    const fs::path shot = dir.Path() / "funnel.png";
    const test::ToolRun render =
        test::RunTool(chromium,
                      flags + "--window-size=900,900 --screenshot='" + shot.string() +
                          "' 'file://" + page.string() + "'",
                      dir.Path());
    ASSERT_EQ(render.exitCode, 0) << render.err;
    const std::string png = test::ReadFile(shot);
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
    // Chromium read it as a page with its charts, not as text.
    const test::ToolRun dom =
        test::RunTool(chromium, flags + "--dump-dom 'file://" + page.string() + "'", dir.Path());
    ASSERT_EQ(dom.exitCode, 0) << dom.err;
    EXPECT_NE(dom.out.find("class=\"funnel-chart\""), std::string::npos) << dom.out;
    EXPECT_NE(dom.out.find("<rect class=\"stage-bar\""), std::string::npos);
}

// Operators look codes up on the troubleshooting page: each code the tools
// explain needs its row there.
TEST(ResultMeanings, EveryCodeHasItsTroubleshootingRow) {
    const std::string page =
        test::ReadFile(test::DataDir().parent_path().parent_path() / "docs/troubleshooting.md");
    ASSERT_FALSE(page.empty());
    for (const int32_t code : KnownResultCodes()) {
        EXPECT_NE(page.find("\n| " + std::to_string(code) + " | "), std::string::npos) << code;
        EXPECT_NE(ResultMeaning(code), "unknown code");
    }
    EXPECT_EQ(ResultMeaning(9999), "unknown code");
}

}  // namespace
}  // namespace zeph::analysis
