// End-to-end tests of the message boxes and the partner flow's screens: the
// real screens on the headless backend, driven through their watcher, with
// the channel server (zephctl serve over the sample channel) storing the
// reports in SQLite.
#pragma once

#include <json/json.h>

#include <memory>
#include <string>
#include <vector>

#include "app/screens.h"
#include "base/install_settings.h"
#include "report/report_context.h"
#include "screens/message_boxes.h"
#include "screens/partner_start_screen.h"
#include "tests/driver/channel_server.h"
#include "tests/screens/alt_screens_fixture.h"

namespace zeph::test {

// Start-up's screen steps with the real partner screen and message boxes;
// the main window is only recorded (with the scene it would run in).
class PartnerFlowScreens : public IInstallerScreens {
  public:
    void LoadDefinitions(DefinitionSet, const std::u16string&) override {}
    int32_t ShowMessageBox(const MessageBoxRequest& request) override {
        return screens::ShowMessageBoxRequest(0, request);
    }
    int32_t RunMainWindow(const ChannelIds&, const std::u16string&) override {
        mainWindowScenes.push_back(Settings().scene);
        return 0;
    }
    int32_t RunPartnerStartScreen(const std::u16string& resourceFolder, bool source3) override {
        endCode = screens::RunPartnerStartScreen(
            resourceFolder,
            source3 ? screens::PartnerSource::Source3 : screens::PartnerSource::Source1);
        return endCode;
    }

    int32_t endCode = -1;
    std::vector<int> mainWindowScenes;
};

class AltScreensE2eTest : public AltScreenTest {
  protected:
    void SetUp() override {
        AltScreenTest::SetUp();
        Settings() = InstallSettings{};
        Flags() = ProcessFlags{};
        ReportContext::Instance().Clear();
        Settings().workFolder = u"C:\\work\\";
        platform::CreateDirectories(std::u16string(kResourceFolder));
        m_packages = profile.Scratch().Path() / "packages.log";
        ::setenv("ZEPH_DEMO_PACKAGE_LOG", m_packages.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("ZEPH_DEMO_PACKAGE_LOG");
        Settings() = InstallSettings{};
        Flags() = ProcessFlags{};
        AltScreenTest::TearDown();
    }

    // The actions of table 5010 as the server stored them, in order.
    std::vector<int> PartnerActions() const {
        std::vector<int> actions;
        for (const StoredRecord& record : server.Records(5010)) {
            const Json::Value f = FieldsOf(record);
            // Four clear flags, the first number 0, the value 2, kind 3.
            EXPECT_EQ(f.size(), 8u) << record.fields;
            for (int i : {0, 1, 2, 3, 5}) {
                EXPECT_EQ(f[i].asInt(), 0) << record.fields;
            }
            EXPECT_EQ(f[6].asInt(), 2) << record.fields;
            EXPECT_EQ(f[7].asInt(), 3) << record.fields;
            actions.push_back(f[4].asInt());
        }
        return actions;
    }

    static constexpr std::u16string_view kResourceFolder = u"C:\\work\\install_res";

    ChannelServerProcess server;
    std::filesystem::path m_packages;
};

}  // namespace zeph::test
