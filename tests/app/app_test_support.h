// Shared pieces of the start-up tests: a recording implementation of the
// screen steps, endpoints on a loopback server, and clean process settings.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/screens.h"
#include "base/install_settings.h"
#include "base/strings.h"
#include "net/endpoints.h"
#include "tests/support/loopback_server.h"

namespace zeph::test {

class RecordingScreens : public IInstallerScreens {
  public:
    // What the partner start screen answers.
    int32_t partnerEndCode = 0;

    std::vector<std::string> calls;
    std::optional<ChannelIds> mainIds;
    std::u16string mainFolder;
    InstallSettings settingsAtMain;
    std::optional<MessageBoxRequest> messageBox;
    std::optional<bool> partnerSource3;

    void LoadDefinitions(DefinitionSet set, const std::u16string& resourceFolder) override {
        calls.push_back(set == DefinitionSet::Packet ? "definitions packet " + U8(resourceFolder)
                                                     : "definitions built-in");
    }
    int32_t ShowMessageBox(const MessageBoxRequest& request) override {
        calls.push_back("message box");
        messageBox = request;
        return 0;
    }
    int32_t RunMainWindow(const ChannelIds& ids, const std::u16string& resourceFolder) override {
        calls.push_back("main window");
        mainIds = ids;
        mainFolder = resourceFolder;
        settingsAtMain = Settings();
        return 0;
    }
    int32_t RunPartnerStartScreen(const std::u16string&, bool source3) override {
        calls.push_back("partner start screen");
        partnerSource3 = source3;
        return partnerEndCode;
    }
};

// Every server of the endpoint table on `server`, restored afterwards.
class LoopbackEndpoints {
  public:
    explicit LoopbackEndpoints(const LoopbackServer& server) : m_saved(net::GetEndpoints()) {
        net::Endpoints e;
        const std::u16string host = U16(server.HostPort());
        for (auto* field : {&e.config, &e.pictures, &e.catalogue, &e.update, &e.city1, &e.city2,
                            &e.city3, &e.cityid, &e.telemetry, &e.probe}) {
            *field = host;
        }
        const std::u16string url = U16(server.Url("/"));
        for (auto* field : {&e.website, &e.download_site, &e.chat, &e.vip_chat}) {
            *field = url;
        }
        net::SetEndpoints(e);
    }
    ~LoopbackEndpoints() { net::SetEndpoints(m_saved); }
    LoopbackEndpoints(const LoopbackEndpoints&) = delete;
    LoopbackEndpoints& operator=(const LoopbackEndpoints&) = delete;

  private:
    net::Endpoints m_saved;
};

// The process settings and flags of a fresh process.
inline void ResetProcessSettings() {
    Settings() = InstallSettings{};
    Flags() = ProcessFlags{};
}

}  // namespace zeph::test
