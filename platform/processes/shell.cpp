/*
 * Opens a URL or an existing file with the desktop's default handler by running xdg-open, and
 * keeps the clipboard's text behind a registered reader and writer. ShellOpen builds a
 * SpawnRequest from this process's environment, or from the interactive user's when that user is
 * not the effective one, then finds xdg-open through the child's PATH, spawns it, adopts the child
 * and judges success from its exit. The clipboard functions share one mutex over the provider, the
 * writer and a fallback string. Each copies its callback under the lock and calls it after
 * releasing the lock.
 */
#include "platform/processes/shell.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <mutex>

#include "base/strings.h"
#include "platform/machine/paths.h"
#include "platform/processes/process.h"
#include "platform/processes/process_spawn.h"

// The process's environment as the C runtime keeps it. ShellOpen copies it as the child's base
// unless another user's environment is taken.
extern char** environ;

namespace zeph::platform {
namespace {

// Guards the three clipboard globals below. It is held only while they are read or replaced, never
// while a callback runs.
std::mutex g_clipboardMutex;
ClipboardProvider g_clipboard;
ClipboardWriter g_clipboardWriter;
// The clipboard of a process without a desktop one (headless): copy and
// paste still work inside it.
std::u16string g_ownClipboard;

bool LooksLikeUrl(std::u16string_view target) {
    const size_t colon = target.find(u':');
    if (colon == std::u16string_view::npos || colon < 2) {
        return false;  // "C:\..." has its colon at 1
    }
    for (size_t i = 0; i < colon; ++i) {
        const char16_t c = target[i];
        const bool ok =
            (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
            (i > 0 && ((c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.'));
        if (!ok) {
            return false;
        }
    }
    return true;
}

}  // namespace

// A URL goes to xdg-open unchanged, in UTF-8. Anything else must map to a host path that stat
// finds, or FileNotFound is returned before any process starts.
WinError ShellOpen(std::u16string_view target) {
    if (target.empty()) {
        return WinError::InvalidParameter;
    }
    std::string argument;
    if (LooksLikeUrl(target)) {
        argument = U8(target);
    } else {
        const auto host = ToHostPath(target);
        struct stat st {};
        if (!host || ::stat(host->c_str(), &st) != 0) {
            return WinError::FileNotFound;
        }
        argument = *host;
    }
    SpawnRequest request;
    std::vector<std::string> base;
    for (char** e = environ; e && *e; ++e) {
        base.emplace_back(*e);
    }
    // When this process starts the handler for a different desktop user, the child gets that
    // user's environment and runs as that user. When no interactive user is found, or that user is
    // this process's effective user, this process's own environment is kept.
    if (auto user = FindInteractiveUser(); user && user->uid != ::geteuid()) {
        base = user->environment;
        request.user = std::move(user);
    }
    // FindInPath searches the same finished environment the child receives, so xdg-open is found
    // as the child's PATH would find it.
    request.environment = ChildEnvironment(base);
    request.program = FindInPath("xdg-open", request.environment);
    if (request.program.empty()) {
        return WinError::NoAssociation;
    }
    request.argv = {request.program, argument};
    pid_t pid = 0;
    // A failed spawn is reported as NoAssociation, the same as a missing xdg-open.
    if (const WinError e = Spawn(request, pid); e != WinError::Success) {
        return WinError::NoAssociation;
    }
    Process process;
    // Adoption makes Process the owner that reaps the child, so Wait and ExitCode below read its
    // status.
    AdoptProcess(pid, process);
    // xdg-open returns once the handler has started; a handler that keeps it
    // waiting counts as started.
    if (process.Wait(10000) == WaitResult::Timeout) {
        return WinError::Success;
    }
    // When the child exits within the wait, only status 0 counts as opened.
    return process.ExitCode() == 0 ? WinError::Success : WinError::NoAssociation;
}

void SetClipboardProvider(ClipboardProvider provider) {
    std::lock_guard lock(g_clipboardMutex);
    g_clipboard = std::move(provider);
}

void SetClipboardWriter(ClipboardWriter writer) {
    std::lock_guard lock(g_clipboardMutex);
    g_clipboardWriter = std::move(writer);
}

// With no provider registered, the fallback string is returned; it is empty until SetClipboardText
// stores text there.
std::u16string GetClipboardText() {
    ClipboardProvider provider;
    {
        std::lock_guard lock(g_clipboardMutex);
        if (!g_clipboard) {
            return g_ownClipboard;
        }
        provider = g_clipboard;
    }
    return provider();
}

// Without a writer, the text goes to the fallback and the call returns true. With a writer, the
// writer's own answer is returned.
bool SetClipboardText(std::u16string_view text) {
    ClipboardWriter writer;
    {
        std::lock_guard lock(g_clipboardMutex);
        if (!g_clipboardWriter) {
            g_ownClipboard = text;
            return true;
        }
        writer = g_clipboardWriter;
    }
    return writer(text);
}

}  // namespace zeph::platform
