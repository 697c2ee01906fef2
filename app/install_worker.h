// The install worker: the sequence every front-end runs around the install
// driver (the software-manager download, or Init, the user's start, the
// download and digest phases, then loading and the run list, or only the
// run list after a failure, and Uninit), reporting its milestones to a sink.
// The main window runs it on a thread of its own; the console front-end
// runs it on its calling thread. Both get the same decisions from here.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "app/command_line.h"
#include "app/kmain.h"
#include "net/downloader.h"

namespace zeph {

// Which failure page a failure leads to.
enum class FailureKind : uint8_t {
    Download,  // message 1131: the driver could not start, or the software download failed
    Install,   // message 1137: a phase failed after the start
};

// How the worker's sequence ended, for front-ends that say so in words (the
// window's pages already tell the user).
enum class InstallEnd : uint8_t {
    Launched,      // the packages were started (load phase and run list returned 0)
    LaunchFailed,  // the load phase or the run list did not return 0
    Refused,       // the channel's condition refused the install; finish page
    Failed,        // a failure page was asked for
    SoftwareDone,  // the software-manager path ran (failure reported separately)
    Abandoned,     // the worker was told to stop before the start
};

// The front-end as the worker reaches it. Every call comes on the worker's
// thread; an implementation that touches windows posts to them. The driver's
// own notifications (component codes, the recommendation pop-up) and the
// download progress (PostWindowMessage with message 1127) come through the
// bases on the same thread.
class IInstallSink : public IDriverWindow,
                     public IRecommendPopup,
                     public net::IWindowMessagePoster {
  public:
    // The driver's initialisation ended (also after a failure); `title` is
    // the product title from here on. The UI waits for this.
    virtual void OnInitDone(const std::u16string& title) = 0;
    // Leads to the failure page of `kind` with `code`.
    virtual void OnFailed(FailureKind kind, int32_t code) = 0;
    // The packages are about to be launched (message 1134).
    virtual void OnInstallStarted() = 0;
    // The refused install's finish page (message 1136).
    virtual void OnFinished() = 0;
    // The window may end (message 1130). Not called after a failure unless
    // the run is silent.
    virtual void OnEnded(InstallEnd end, int32_t code) = 0;
};

// The product title until the driver names the product.
inline constexpr const char16_t* kDefaultTitle = u"软件";

// Whether the texts speak of downloading rather than installing: only for a
// catalogue entry (a software id) whose file is not an ".exe" file. The
// software download then reveals the file instead of starting it.
bool SpeaksOfDownloading();

// The default install folder: the Program Files folder as this process sees
// it ("c:\program files" when unknown) followed by
// "\tarnwell\tarnwell antivirus\".
std::u16string DefaultInstallFolder();

// Whether a driver software name becomes the window's title: 1 to 6
// characters.
bool IsTitleSoftName(const std::u16string& name);

class InstallWorker {
  public:
    struct Setup {
        ChannelIds ids;
        // The software download reveals the file instead of starting it
        // (the window's download wording).
        bool revealOnly = false;
        // The window the progress messages go to (through the sink).
        net::WindowHandle progressWindow = 0;
        // The title before the driver names the product.
        std::u16string title;
    };

    InstallWorker(std::shared_ptr<IInstallSink> sink, const Setup& setup);
    // Waits as Finish does with the short limit when the thread still runs.
    ~InstallWorker();
    InstallWorker(const InstallWorker&) = delete;
    InstallWorker& operator=(const InstallWorker&) = delete;

    // Runs the sequence on a new thread. UI thread.
    void Start();
    // Runs the sequence on the calling thread and returns when it ended;
    // BeginInstall must have been called first (nobody else will).
    void RunHere();

    // Blocks until the driver's initialisation ended. UI thread.
    void WaitInitDone();
    // Hands over the install folder and lets the phases start. UI thread.
    void BeginInstall(const std::u16string& installFolder);
    // The download in progress aborts; the phases then fail. Any thread.
    void Cancel();
    const std::atomic<int32_t>& CancelCounter() const;

    // Waits for the thread at most `limit` (on the UI thread handling what
    // other threads asked of it meanwhile). A thread still running then has
    // its download cancelled and kWindDown to end; after that it is
    // abandoned (it keeps its own state alive and ends with the process).
    // True when it ended in time. UI thread.
    bool Finish(std::chrono::milliseconds limit);

    // The folder the driver was given (empty before BeginInstall).
    std::u16string InstallFolder() const;

    // What the destruction waits for a thread that was not finished.
    static constexpr std::chrono::milliseconds kShortWait{1000};
    static constexpr std::chrono::milliseconds kWindDown{3000};

  private:
    struct State;
    static void Run(const std::shared_ptr<State>& state);

    std::shared_ptr<State> m_state;
    std::thread m_thread;
};

}  // namespace zeph
