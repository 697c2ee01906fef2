/*
 * Runs the install driver on a worker thread and reports each phase to an IInstallSink. State is
 * shared between the thread and the InstallWorker, so either side can outlive the other. Run
 * initialises KMain, reports the title through OnInitDone and sets initDone, then blocks on start
 * until BeginInstall supplies the folder or Finish abandons the run. After that come the check and
 * download, verification, loading and the after-install list, with at most one OnEnded. Finish
 * waits on the state's reference count instead of joining, pumps UI messages meanwhile, then
 * cancels, and finally detaches a thread that does not stop.
 */
#include "app/install_worker.h"

#include <condition_variable>
#include <mutex>

#include "base/install_settings.h"
#include "base/log.h"
#include "net/soft_detail.h"
#include "platform/machine/system_info.h"
#include "platform/windows/message.h"
#include "platform/windows/ui_thread.h"
#include "rules/environment_probes.h"

namespace zeph {
namespace {

// The actions the worker logs around its phases.
constexpr int32_t kLoggedCheckAndVerify = kActionDownload | kActionVerify;
constexpr int32_t kLoggedRunListOnly = kActionRunAfterInstall;
constexpr int32_t kLoggedLoadAndRunList = kActionLoad | kActionRunAfterInstall;

// A driver soft name longer than six characters keeps the setup's title.
constexpr size_t kTitleSoftNameMax = 6;

// An auto-reset event: Set wakes one Wait, which consumes it.
class AutoEvent {
  public:
    void Set() {
        {
            std::lock_guard lock(m_mutex);
            // The flag is set under the mutex before notifying, so a Wait that has not started yet
            // still sees it and no Set is lost. Two Sets before one Wait count as one.
            m_set = true;
        }
        m_changed.notify_one();
    }
    void Wait() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_set; });
        m_set = false;
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_set = false;
};

}  // namespace

bool SpeaksOfDownloading() {
    return !Settings().softId.empty() && net::GetSoftDetail().notExe == 1;
}

std::u16string DefaultInstallFolder() {
    std::u16string folder = platform::GetKnownFolder(platform::KnownFolder::ProgramFiles);
    if (folder.empty()) {
        // When the known folder is empty the fixed path is used; either way the result ends with a
        // backslash.
        folder = u"c:\\program files";
    }
    return folder + u"\\tarnwell\\tarnwell antivirus\\";
}

bool IsTitleSoftName(const std::u16string& name) {
    return !name.empty() && name.size() <= kTitleSoftNameMax;
}

// Everything the worker's thread uses, kept alive by the thread itself so
// that an abandoned thread never reaches freed memory.
struct InstallWorker::State {
    State(std::shared_ptr<IInstallSink> s, const Setup& setup_)
        : sink(std::move(s)), setup(setup_) {}

    std::shared_ptr<IInstallSink> sink;
    Setup setup;
    std::atomic<int32_t> cancelCounter{0};
    AutoEvent initDone;
    AutoEvent start;

    std::mutex folderLock;
    std::u16string installFolder;  // written before `start` is set
    bool begun = false;            // BeginInstall was called
    bool abandoned = false;        // the front-end went away before the start

    bool ended = false;  // OnEnded was called; worker thread only
};

InstallWorker::InstallWorker(std::shared_ptr<IInstallSink> sink, const Setup& setup)
    : m_state(std::make_shared<State>(std::move(sink), setup)) {}

InstallWorker::~InstallWorker() {
    // A worker still running at destruction gets only kShortWait before Finish cancels it and, if
    // it still runs, detaches it.
    if (m_thread.joinable()) {
        Finish(kShortWait);
    }
}

void InstallWorker::Start() {
    if (m_thread.joinable()) {
        return;
    }
    // The lambda copies the shared_ptr, so the thread holds its own reference until it finishes;
    // Finish relies on that count dropping back to 1.
    m_thread = std::thread([state = m_state] { Run(state); });
}

void InstallWorker::RunHere() {
    // m_thread stays unjoinable here, so a later Finish returns true at once.
    Run(m_state);
}

void InstallWorker::WaitInitDone() {
    m_state->initDone.Wait();
}

void InstallWorker::BeginInstall(const std::u16string& installFolder) {
    {
        std::lock_guard lock(m_state->folderLock);
        // The folder and begun are written under folderLock before start is set, so Run reads a
        // complete folder, and Finish can see that a start is already on its way.
        m_state->installFolder = installFolder;
        m_state->begun = true;
    }
    m_state->start.Set();
}

void InstallWorker::Cancel() {
    // Only the counter is raised; its address was handed to the download callback in Run.
    m_state->cancelCounter.fetch_add(1);
}

const std::atomic<int32_t>& InstallWorker::CancelCounter() const {
    return m_state->cancelCounter;
}

std::u16string InstallWorker::InstallFolder() const {
    std::lock_guard lock(m_state->folderLock);
    return m_state->installFolder;
}

bool InstallWorker::Finish(std::chrono::milliseconds limit) {
    if (!m_thread.joinable()) {
        return true;
    }
    {
        // A worker still waiting for the start would wait for ever.
        std::lock_guard lock(m_state->folderLock);
        if (!m_state->begun) {
            // abandoned is written under the same lock Run reads it under, so the worker sees
            // either BeginInstall's folder or this flag, never neither.
            m_state->abandoned = true;
            m_state->start.Set();
        }
    }
    auto waitFor = [this](std::chrono::milliseconds wait) {
        // std::thread has no timed join: the thread's end shows in the
        // state's reference count, which only the thread holds besides us.
        const auto deadline = std::chrono::steady_clock::now() + wait;
        const bool uiThread = platform::IsUiThread();
        while (m_state.use_count() > 1 && std::chrono::steady_clock::now() < deadline) {
            // A worker waiting for the UI thread (the recommendation pop-up)
            // gets its answer meanwhile.
            if (uiThread) {
                platform::PumpPendingMessages();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return m_state.use_count() == 1;
    };
    if (!waitFor(limit)) {
        // Where the thread would be terminated, its download is cancelled
        // instead and it gets a moment to wind down.
        Cancel();
        if (!waitFor(kWindDown)) {
            // The log shows the total time given: with a limit of 1000 ms and a kWindDown of 500
            // ms it prints 1500.
            Log("install worker still running after %d ms; abandoned",
                static_cast<int>((limit + kWindDown).count()));
            m_thread.detach();
            return false;
        }
    }
    m_thread.join();
    return true;
}

void InstallWorker::Run(const std::shared_ptr<State>& state) {
    IInstallSink& sink = *state->sink;
    const Setup& setup = state->setup;
    const InstallSettings& settings = Settings();
    std::u16string title = setup.title;

    net::KDowloadCallback callback(sink, setup.progressWindow, kProgressMessage,
                                   &state->cancelCounter,
                                   IsSuiteInstalled() ? net::KDowloadCallback::Suite::Installed
                                                      : net::KDowloadCallback::Suite::NotInstalled);
    KMain driver(setup.ids.kid);
    driver.SetDownloadCallback(&callback);
    driver.SetWindow(&sink);
    driver.SetRecommendPopup(&sink);

    // The state->ended guard means OnEnded is reported at most once, so the silent-mode call at
    // the bottom does nothing after an earlier end.
    auto end = [&](InstallEnd how, int32_t code) {
        if (!state->ended) {
            state->ended = true;
            sink.OnEnded(how, code);
        }
    };

    // The software-manager path: one catalogue entry instead of the suite.
    const net::SoftDetail& detail = net::GetSoftDetail();
    if (settings.source != 2 && !settings.softId.empty() && detail.valid != 0 &&
        (IsSuiteInstalled() || settings.scene == 1)) {
        title = detail.softname;
        // Each path sets initDone before any long work, so WaitInitDone returns once
        // initialisation is over.
        sink.OnInitDone(title);
        state->initDone.Set();
        const int32_t code = driver.DownloadSoftware(
            detail.fileName, detail.downurl, detail.filemd5,
            setup.revealOnly ? KMain::SoftwareAction::Reveal : KMain::SoftwareAction::Start);
        if (code != 0) {
            sink.OnFailed(FailureKind::Download, code);
        }
        driver.Uninit();
        end(InstallEnd::SoftwareDone, code);
        return;
    }

    int32_t failure = driver.Init(setup.ids.cid, setup.ids.tid);
    if (failure != 0) {
        sink.OnInitDone(title);
        state->initDone.Set();
        sink.OnFailed(FailureKind::Download, failure);
    } else {
        if (IsTitleSoftName(driver.SoftName())) {
            title = driver.SoftName();
        }
        sink.OnInitDone(title);
        state->initDone.Set();

        // The thread blocks here until BeginInstall or Finish sets start.
        state->start.Wait();
        bool abandoned = false;
        {
            std::lock_guard lock(state->folderLock);
            driver.SetInstallFolder(state->installFolder);
            abandoned = state->abandoned;
        }
        if (abandoned) {
            driver.Uninit();
            end(InstallEnd::Abandoned, 0);
            return;
        }

        Log("_RunDetector start nAction = %d", kLoggedCheckAndVerify);
        int32_t result = driver.CheckEnvironmentAndDownload();
        if (result == 0) {
            result = driver.VerifyPackages();
        }
        if (result == 0) {
            Log("_RunDetector end nAction = %d", kLoggedCheckAndVerify);
            sink.OnInstallStarted();
            Log("_RunDetector start nAction = %d", kLoggedLoadAndRunList);
            int32_t launched = driver.LoadPackages();
            if (launched == 0) {
                launched = driver.RunAfterInstall();
            }
            if (launched == 0) {
                Log("_RunDetector end nAction = %d", kLoggedLoadAndRunList);
            }
            // Launched carries 0; LaunchFailed carries the code of LoadPackages or
            // RunAfterInstall, whichever failed first.
            end(launched == 0 ? InstallEnd::Launched : InstallEnd::LaunchFailed, launched);
        } else {
            Log("_RunDetector start nAction = %d", kLoggedRunListOnly);
            if (driver.RunAfterInstall() == 0) {
                Log("_RunDetector end nAction = %d", kLoggedRunListOnly);
            }
            // A refusal is reported as finished and ends the run. Any other failure only calls
            // OnFailed, and failure keeps its code for the silent end below.
            if (result == ToInt(DriverResult::ConditionFails)) {
                sink.OnFinished();
                end(InstallEnd::Refused, result);
            } else {
                failure = result;
                sink.OnFailed(FailureKind::Install, result);
            }
        }
    }
    driver.Uninit();
    // Only a silent run ends here. After an init or install failure, OnEnded reports Failed with
    // the failing code; after Launched, Refused or another earlier end, this call does nothing.
    if (settings.silent) {
        end(InstallEnd::Failed, failure);
    }
}

}  // namespace zeph
