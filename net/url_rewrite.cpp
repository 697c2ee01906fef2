/*
 * Loads a URL-rewriting component from a shared library in the suite's program folder and passes
 * URLs through it. Load resolves the library's class-object entry and hands the component a config
 * table of callbacks whose context is the heap-held State. Only then is State wrapped in a
 * UrlRewriter, whose destructor releases the object and unloads the library. The process keeps at
 * most one rewriter behind a mutex and looks for it on first use. RewriteUrl hands out a
 * shared_ptr, so a rewriter in use stays alive across a concurrent reset.
 */
#include "net/url_rewrite.h"

#include <mutex>

#include "net/quillet.h"
#include "platform/machine/files.h"
#include "platform/machine/registry.h"
#include "platform/processes/process.h"

namespace zeph::net {
namespace {

std::u16string WithBackslash(std::u16string folder) {
    // An empty folder stays empty rather than becoming "\", so callers can still test it for
    // empty.
    if (!folder.empty() && folder.back() != u'\\') {
        folder += u'\\';
    }
    return folder;
}

}  // namespace

struct UrlRewriter::State {
    platform::SharedLibrary library;
    QuilletObject* object = nullptr;
    // The configuration the component may keep pointers into.
    std::u16string programFolder;
    std::u16string dataFolder;
    QuilletProductConfig config{};
};

std::unique_ptr<UrlRewriter> UrlRewriter::Load(std::u16string_view programFolder) {
    auto state = std::make_unique<State>();
    state->programFolder = WithBackslash(std::u16string(programFolder));
    // Reached only for an empty programFolder, since WithBackslash never empties a non-empty
    // string.
    if (state->programFolder.empty()) {
        return nullptr;
    }
    // Example: "C:\Suite" becomes "C:\Suite\", giving "C:\Suite\data" and "C:\Suite\quillet.dll".
    state->dataFolder = state->programFolder + u"data";
    const std::u16string path = state->programFolder + u"quillet.dll";
    if (!platform::FileExists(path) ||
        platform::SharedLibrary::Load(path, state->library) != platform::WinError::Success) {
        return nullptr;
    }
    auto getClassObject =
        reinterpret_cast<QuilletGetClassObjectFn>(state->library.Symbol(QUILLET_GET_CLASS_OBJECT));
    // Every pointer that later calls dereference is checked here: the entry point, the object and
    // its method table.
    if (getClassObject == nullptr || getClassObject(QUILLET_CLASS_ID, &state->object) != 0 ||
        state->object == nullptr || state->object->table == nullptr) {
        return nullptr;
    }
    // State lives on the heap and moves into UrlRewriter by pointer. Because of that, s and the
    // strings whose c_str the callbacks return keep their addresses for as long as the rewriter
    // exists.
    State* s = state.get();
    s->config.context = s;
    // Captureless lambdas convert to plain function pointers, the form the config table holds;
    // each one finds State again through the context pointer.
    s->config.IsInstalled = [](void*) { return 1; };
    s->config.DataFolder = [](void* c) { return static_cast<State*>(c)->dataFolder.c_str(); };
    s->config.ProgramFolder = [](void* c) { return static_cast<State*>(c)->programFolder.c_str(); };
    s->config.Reserved = [](void*) { return 0; };
    // On a refused Initialise the object is released here, because no UrlRewriter will exist to
    // release it.
    if (s->object->table->Initialise(s->object, &s->config) == 0) {
        s->object->table->Release(s->object);
        return nullptr;
    }
    return std::unique_ptr<UrlRewriter>(new UrlRewriter(std::move(state)));
}

UrlRewriter::UrlRewriter(std::unique_ptr<State> state) : m_state(std::move(state)) {}

UrlRewriter::~UrlRewriter() {
    // The object is released before the library goes, since the object's code lives in that
    // library.
    m_state->object->table->Release(m_state->object);
    m_state->library.Unload();
}

std::u16string UrlRewriter::Rewrite(std::u16string_view url) const {
    struct Answer {
        std::u16string result;
        std::u16string extra;
    } answer;
    // The callbacks write into the stack-local Answer, so concurrent Rewrite calls never share
    // result storage.
    QuilletCallback callback{};
    callback.context = &answer;
    callback.SetResult = [](void* c, const char16_t* text) {
        static_cast<Answer*>(c)->result = text != nullptr ? text : u"";
    };
    callback.SetExtra = [](void* c, const char16_t* text) {
        static_cast<Answer*>(c)->extra = text != nullptr ? text : u"";
    };
    // Copied into a string because the component takes a null-terminated pointer, which a
    // string_view does not promise.
    const std::u16string input(url);
    // A nonzero return takes the component's answer: whatever SetResult last stored, or empty if
    // it was never called.
    if (m_state->object->table->Rewrite(m_state->object, input.c_str(), &callback) != 0) {
        return answer.result;
    }
    return input;
}

std::u16string SuiteProgramFolder() {
    platform::RegKey key;
    // The key is read in the 32-bit registry view, so on 64-bit Windows the value comes from the
    // WOW64 branch.
    if (platform::RegKey::Open(platform::Hive::LocalMachine, u"software\\tarnwell\\antivirus",
                               platform::RegAccess::Read, platform::RegView::Wow64_32,
                               key) != platform::WinError::Success) {
        return {};
    }
    // A missing value yields "", which WithBackslash leaves empty.
    return WithBackslash(key.ReadString(u"ProgramPath").value_or(u""));
}

namespace {

struct ProcessRewriter {
    std::mutex mutex;
    // Set before the load is tried, so a failed load is not retried until ResetUrlRewriter.
    bool looked = false;
    std::shared_ptr<UrlRewriter> rewriter;  // unloaded at process exit
};

ProcessRewriter& Process() {
    static ProcessRewriter process;
    return process;
}

std::shared_ptr<UrlRewriter> CurrentRewriter() {
    ProcessRewriter& process = Process();
    std::lock_guard lock(process.mutex);
    // The mutex is held across the load, so concurrent first callers wait and then all share the
    // one result.
    if (!process.looked) {
        process.looked = true;
        const std::u16string folder = SuiteProgramFolder();
        if (!folder.empty()) {
            process.rewriter = UrlRewriter::Load(folder);
        }
    }
    // The shared_ptr is copied under the lock, so callers can use it after the lock drops even if
    // a reset clears process.rewriter meanwhile.
    return process.rewriter;
}

}  // namespace

std::u16string RewriteUrl(std::u16string_view url) {
    const std::shared_ptr<UrlRewriter> rewriter = CurrentRewriter();
    return rewriter ? rewriter->Rewrite(url) : std::u16string(url);
}

namespace testing {
void ResetUrlRewriter() {
    ProcessRewriter& process = Process();
    std::lock_guard lock(process.mutex);
    // This drops only the process's reference; the component is unloaded once the last caller's
    // copy goes.
    process.looked = false;
    process.rewriter.reset();
}
}  // namespace testing

}  // namespace zeph::net
