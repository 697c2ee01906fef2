/*
 * Implements process-shared events, mutexes, semaphores and memory blocks on small memory-mapped
 * files, or on an anonymous mapping when unnamed. The first page of each file holds a header whose
 * 32-bit state word holders change atomically and wait on with shared futexes. Acquire maps a name
 * to a file under the profile's object directory and, while holding a per-directory file lock,
 * either joins an existing object or initialises a new one. A process-wide map lets every handle
 * in one process share one mapping. Each holder keeps a shared flock on the file, so only the last
 * holder can take an exclusive lock, and that holder removes the file.
 */
#include "platform/processes/kernel_objects.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "base/ascii.h"
#include "base/md5.h"
#include "base/strings.h"
#include "platform/machine/host_io.h"
#include "platform/machine/profile.h"

namespace zeph::platform {

enum class ObjectType : uint32_t {
    Event = 1,
    Mutex = 2,
    Semaphore = 3,
    Mapping = 4,
};

namespace {

constexpr uint32_t kMagic = 0x424F4B5A;  // "ZKOB"
constexpr size_t kHeaderSize = 4096;     // a mapping's data starts on the next page

// The shared part of an object, at the start of its file. `state` is the
// event's signal, the semaphore's count or the mutex owner's thread id.
struct ObjectHeader {
    uint32_t magic;
    uint32_t type;
    uint32_t security;
    uint32_t ownerUid;
    uint64_t dataSize;
    uint32_t state;
    uint32_t param;  // manual-reset flag, or the semaphore's maximum
    // Written as 1 last by Initialise; an opener that finds any other value treats the file as
    // unusable.
    uint32_t ready;
    uint32_t reserved;
};

// An atomic view of a header field inside the shared mapping, so loads, stores and
// compare-exchanges are atomic across processes as well as threads.
std::atomic_ref<uint32_t> Word(uint32_t& word) {
    return std::atomic_ref<uint32_t>(word);
}

int64_t NowMs() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Waits while *word == expected, at most `ms` milliseconds (shared futex:
// works between processes on a shared mapping).
void FutexWait(uint32_t* word, uint32_t expected, int64_t ms) {
    // Splits milliseconds into a relative timeout, so 1500 becomes 1 s and 500000000 ns. The
    // result is ignored because every caller rechecks the word in a loop; a spurious wake, EINTR
    // or a changed word only costs one pass.
    timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000};
    ::syscall(SYS_futex, word, FUTEX_WAIT, expected, &ts, nullptr, 0);
}

void FutexWakeAll(uint32_t* word) {
    ::syscall(SYS_futex, word, FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

uint32_t CurrentThreadId() {
    return static_cast<uint32_t>(::syscall(SYS_gettid));
}

bool ThreadIsAlive(uint32_t tid) {
    // The owner's thread id is used as a pid for kill and /proc; only ESRCH proves it is gone, and
    // other failures fall through to /proc.
    if (::kill(static_cast<pid_t>(tid), 0) != 0 && errno == ESRCH) {
        return false;
    }
    // A process that ended but was not reaped yet still answers kill().
    std::string stat;
    if (const int err = ReadHostFile("/proc/" + std::to_string(tid) + "/stat", stat); err != 0) {
        // An unreadable stat file caused by permissions still means the task exists; any other
        // read error counts as dead.
        return err == EACCES;
    }
    // The command name in parentheses may itself contain ')', so the state letter is taken two
    // characters past the last one; in "12 (a) b) S ..." this is S.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size()) {
        // A line cut short gives no state, and the task is then assumed alive.
        return true;
    }
    const char state = stat[close + 2];
    return state != 'Z' && state != 'X';
}

std::string EscapeName(std::u16string_view name) {
    std::string out;
    // Letters, digits and . - _ { } are kept, and every other UTF-8 byte becomes %XX, so "a b"
    // gives "a%20b". A leading dot is escaped too, so no file is hidden or named "." or "..".
    for (unsigned char c : U8(name)) {
        const bool safe = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
                          (c >= 'A' && c <= 'Z') || c == '.' || c == '-' || c == '_' || c == '{' ||
                          c == '}';
        if (safe && !(out.empty() && c == '.')) {
            out.push_back(static_cast<char>(c));
        } else {
            static const char kHex[] = "0123456789ABCDEF";
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0xF]);
        }
    }
    if (out.size() > 200) {
        // An escaped name over 200 bytes keeps its first 150 bytes, followed by ~ and the MD5 hex
        // of the whole escaped name, which bounds the length while still telling long names apart.
        out = out.substr(0, 150) + "~" + ToHex(Md5(out), HexCase::Lower);
    }
    return out;
}

// "Global\x" and "Local\x"; a bare name is Local. A backslash left in the
// name is not allowed.
WinError ObjectPath(std::u16string_view name, std::string& dir, std::string& file) {
    const auto profile = CurrentProfile();
    // Local names go under the current session's folder, so Local objects of different sessions
    // never meet; only the prefix match ignores case.
    std::string space = "session-" + std::to_string(profile->Facts().sessionId);
    if (AsciiStartsWithIgnoreCase(name, u"Global\\")) {
        name.remove_prefix(7);
        space = "global";
    } else if (AsciiStartsWithIgnoreCase(name, u"Local\\")) {
        name.remove_prefix(6);
    }
    if (name.empty() || name.find(u'\\') != std::u16string_view::npos) {
        return WinError::PathNotFound;
    }
    // The limit counts UTF-16 code units after the prefix has been removed.
    if (name.size() > 260) {
        return WinError::FilenameExcedRange;
    }
    dir = profile->ObjectDir() + "/" + space;
    file = dir + "/" + EscapeName(name);
    return WinError::Success;
}

}  // namespace

// One per mapped object per process, shared by every handle in this process to the same name
// through g_objects. The destructor unmaps and, under the directory lock, unlinks the file only
// when no other process still holds the shared lock. Holding that lock keeps a concurrent Acquire
// from opening the file between the test and the unlink.
struct ObjectState {
    std::string path;  // empty for an unnamed object
    std::string dir;
    int fd = -1;
    ObjectHeader* header = nullptr;
    size_t mapSize = 0;
    ObjectType type = ObjectType::Event;
    // Kept in this process only, not in the shared header.
    uint32_t recursion = 0;  // the owning thread's count, for a mutex

    ~ObjectState() {
        if (header) {
            ::munmap(header, mapSize);
        }
        if (fd < 0) {
            return;
        }
        HostFileLock nsLock(dir + "/.lock");
        // The last holder removes the file; when others still hold it the
        // exclusive lock fails and the file stays.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            ::unlink(path.c_str());
        }
        ::close(fd);
    }
};

namespace {

std::mutex g_objectsMutex;
// Weak pointers keep the registry from holding objects alive; an expired entry is dropped the next
// time its name is looked up.
std::map<std::string, std::weak_ptr<ObjectState>> g_objects;

struct CreateParams {
    ObjectSecurity security = ObjectSecurity::Default;
    uint64_t dataSize = 0;
    uint32_t state = 0;
    uint32_t param = 0;
};

// Nobody refuses every open, even from the creator's process or root. Default admits only the
// creator's effective uid or root, and Everyone admits all. Access is tested before type, so a
// denied caller gets AccessDenied even when the type also differs.
WinError CheckExisting(const ObjectState& state, ObjectType type) {
    const ObjectHeader& h = *state.header;
    if (h.security == static_cast<uint32_t>(ObjectSecurity::Nobody)) {
        return WinError::AccessDenied;
    }
    if (h.security == static_cast<uint32_t>(ObjectSecurity::Default) && h.ownerUid != ::geteuid() &&
        ::geteuid() != 0) {
        return WinError::AccessDenied;
    }
    if (state.type != type) {
        return WinError::InvalidHandle;
    }
    return WinError::Success;
}

// Header page plus data rounded up to 4096 bytes: a dataSize of 5000 gives 4096 + 8192 = 12288,
// and 0 gives the header page alone.
size_t MapSizeFor(uint64_t dataSize) {
    if (dataSize == 0) {
        return kHeaderSize;
    }
    const uint64_t page = 4096;
    return kHeaderSize + static_cast<size_t>((dataSize + page - 1) / page * page);
}

void Initialise(ObjectHeader& h, ObjectType type, const CreateParams& params) {
    h.magic = kMagic;
    h.type = static_cast<uint32_t>(type);
    h.security = static_cast<uint32_t>(params.security);
    h.ownerUid = ::geteuid();
    h.dataSize = params.dataSize;
    h.state = params.state;
    h.param = params.param;
    // Set atomically after every other field, so an opener that sees ready == 1 sees a complete
    // header.
    Word(h.ready).store(1);
}

// Opens (params null) or creates the object of `name`. `created` tells
// whether a new object was made.
WinError Acquire(std::u16string_view name, ObjectType type, const CreateParams* params,
                 std::shared_ptr<ObjectState>& out, bool& created) {
    created = false;
    // An unnamed object is an anonymous shared mapping that is never registered, so it can only be
    // created, never opened.
    if (name.empty()) {
        if (params == nullptr) {
            return WinError::InvalidParameter;
        }
        auto state = std::make_shared<ObjectState>();
        state->type = type;
        state->mapSize = MapSizeFor(params->dataSize);
        void* map = ::mmap(nullptr, state->mapSize, PROT_READ | PROT_WRITE,
                           MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (map == MAP_FAILED) {
            return WinError::NotEnoughMemory;
        }
        state->header = static_cast<ObjectHeader*>(map);
        Initialise(*state->header, type, *params);
        created = true;
        out = std::move(state);
        return WinError::Success;
    }
    std::string dir, file;
    if (const WinError e = ObjectPath(name, dir, file); e != WinError::Success) {
        return e;
    }
    // Held until Acquire returns, so two threads of this process asking for one name share a
    // single ObjectState instead of mapping the file twice.
    std::lock_guard processLock(g_objectsMutex);
    if (auto it = g_objects.find(file); it != g_objects.end()) {
        if (auto existing = it->second.lock()) {
            if (const WinError e = CheckExisting(*existing, type); e != WinError::Success) {
                return e;
            }
            out = std::move(existing);
            return WinError::Success;
        }
        g_objects.erase(it);
    }
    if (const int err = MakeHostDirs(dir, 0700); err != 0) {
        return WinErrorFromErrno(err);
    }
    // Declared before the namespace lock so that a half-made object, whose
    // destructor takes that lock, is destroyed after it is released.
    std::shared_ptr<ObjectState> state;
    // The directory lock serialises creators, openers and destructors across processes that use
    // this folder.
    HostFileLock nsLock(dir + "/.lock");
    if (nsLock.Error() != 0) {
        return WinErrorFromErrno(nsLock.Error());
    }
    state = std::make_shared<ObjectState>();
    state->path = file;
    state->dir = dir;
    state->type = type;
    state->fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    bool fresh = false;
    // When another holder still has the file locked, the exclusive attempt fails and this process
    // joins it with a shared lock.
    if (state->fd >= 0) {
        if (::flock(state->fd, LOCK_EX | LOCK_NB) == 0) {
            // Nobody holds it: its last holder died without closing it.
            if (params == nullptr) {
                ::unlink(file.c_str());
                ::close(state->fd);
                state->fd = -1;
                return WinError::FileNotFound;
            }
            fresh = true;
            // Shrinking to zero before the resize below drops the dead object's contents, so the
            // new header and data start zero-filled.
            if (::ftruncate(state->fd, 0) != 0) {
                return WinErrorFromErrno(errno);
            }
        } else {
            ::flock(state->fd, LOCK_SH);
        }
    } else if (errno == ENOENT) {
        if (params == nullptr) {
            return WinError::FileNotFound;
        }
        // O_EXCL plus the directory lock makes this process the only creator; its exclusive flock
        // is held until the header is initialised.
        state->fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (state->fd < 0) {
            return WinErrorFromErrno(errno);
        }
        ::flock(state->fd, LOCK_EX);
        fresh = true;
    } else {
        return WinErrorFromErrno(errno);
    }

    if (fresh) {
        // fresh is set only when params is present, so the dereference is covered.
        state->mapSize = MapSizeFor(params->dataSize);
        if (::ftruncate(state->fd, static_cast<off_t>(state->mapSize)) != 0) {
            const WinError e = WinErrorFromErrno(errno);
            ::unlink(file.c_str());
            return e;
        }
    } else {
        struct stat st {};
        // A file shorter than one header page cannot hold a complete object.
        if (::fstat(state->fd, &st) != 0 || static_cast<size_t>(st.st_size) < kHeaderSize) {
            return WinError::InvalidHandle;
        }
        // The size comes from the file, so an opener gets the creator's size.
        state->mapSize = static_cast<size_t>(st.st_size);
    }
    void* map = ::mmap(nullptr, state->mapSize, PROT_READ | PROT_WRITE, MAP_SHARED, state->fd, 0);
    if (map == MAP_FAILED) {
        return WinError::NotEnoughMemory;
    }
    state->header = static_cast<ObjectHeader*>(map);
    // After initialising, the exclusive lock is downgraded to shared, which makes this process an
    // ordinary holder for the last-holder test.
    if (fresh) {
        Initialise(*state->header, type, *params);
        ::flock(state->fd, LOCK_SH);
        created = true;
    } else {
        // The magic rejects unrelated files, and ready rejects a header whose creator never
        // finished Initialise, since the file starts zero-filled.
        if (state->header->magic != kMagic || Word(state->header->ready).load() != 1) {
            return WinError::InvalidHandle;
        }
        // The stored type replaces the requested one, so CheckExisting compares what is really
        // there against what the caller asked for.
        state->type = static_cast<ObjectType>(state->header->type);
        if (const WinError e = CheckExisting(*state, type); e != WinError::Success) {
            return e;
        }
    }
    g_objects[file] = state;
    out = std::move(state);
    return WinError::Success;
}

// Creates the object, or opens it when the name is taken: a Create call
// that found the object there already succeeds with ERROR_ALREADY_EXISTS,
// as on Windows.
WinError CreateObject(std::u16string_view name, ObjectType type, const CreateParams& params,
                      std::shared_ptr<ObjectState>& state) {
    bool created = false;
    if (const WinError e = Acquire(name, type, &params, state, created); e != WinError::Success) {
        return e;
    }
    return created ? WinError::Success : WinError::AlreadyExists;
}

WinError OpenObject(std::u16string_view name, ObjectType type,
                    std::shared_ptr<ObjectState>& state) {
    // Cleared first, so a failed open leaves the handle closed.
    state.reset();
    bool created = false;
    return Acquire(name, type, nullptr, state, created);
}

int64_t DeadlineFor(uint32_t timeoutMs) {
    // kInfinite gives a deadline that is never reached; otherwise a timeout of 200 ms ends 200 ms
    // from now.
    return timeoutMs == kInfinite ? INT64_MAX : NowMs() + timeoutMs;
}

// Waits until `take` claims a state word that is not zero (an event's
// signal, a semaphore's count); `take` gets the object and the value seen,
// and fails when another waiter changed the word first. Failed for a closed
// handle.
template <typename Take>
WaitResult WaitToTake(ObjectState* state, uint32_t timeoutMs, Take take) {
    if (state == nullptr) {
        return WaitResult::Failed;
    }
    ObjectHeader& h = *state->header;
    const int64_t deadline = DeadlineFor(timeoutMs);
    for (;;) {
        uint32_t current = Word(h.state).load();
        if (current != 0) {
            if (take(h, current)) {
                return WaitResult::Signaled;
            }
            // take failed only because another waiter changed the word, so it is reread at once
            // without sleeping.
            continue;
        }
        const int64_t left = deadline - NowMs();
        if (left <= 0) {
            return WaitResult::Timeout;
        }
        // Sleeps only while the word is still 0, in slices of at most one second, so the deadline
        // is rechecked even when no wake comes.
        FutexWait(&h.state, 0, std::min<int64_t>(left, 1000));
    }
}

}  // namespace

KernelObject::KernelObject() = default;
KernelObject::~KernelObject() = default;
KernelObject::KernelObject(KernelObject&&) noexcept = default;
KernelObject& KernelObject::operator=(KernelObject&&) noexcept = default;
void KernelObject::Close() {
    m_state.reset();
}

WinError Event::Create(std::u16string_view name, EventReset reset, EventState initial, Event& out,
                       ObjectSecurity security) {
    out.Close();
    CreateParams params;
    params.security = security;
    // state 1 means set, and param 1 means manual reset.
    params.state = initial == EventState::Set ? 1 : 0;
    params.param = reset == EventReset::Manual ? 1 : 0;
    return CreateObject(name, ObjectType::Event, params, out.m_state);
}

WinError Event::Open(std::u16string_view name, Event& out) {
    return OpenObject(name, ObjectType::Event, out.m_state);
}

bool Event::Set() {
    if (!m_state) {
        return false;
    }
    Word(m_state->header->state).store(1);
    // Every waiter is woken; for an auto-reset event only one compare-exchange to 0 wins, and the
    // others go back to waiting.
    FutexWakeAll(&m_state->header->state);
    return true;
}

bool Event::Reset() {
    if (!m_state) {
        return false;
    }
    // No wake is needed, since waiters sleep only while the word is 0.
    Word(m_state->header->state).store(0);
    return true;
}

WaitResult Event::Wait(uint32_t timeoutMs) {
    // A manual-reset event stays set for every waiter.
    return WaitToTake(m_state.get(), timeoutMs, [](ObjectHeader& h, uint32_t& current) {
        return h.param != 0 || Word(h.state).compare_exchange_strong(current, 0);
    });
}

WinError Mutex::Create(std::u16string_view name, MutexOwner owner, Mutex& out,
                       ObjectSecurity security) {
    out.Close();
    CreateParams params;
    params.security = security;
    // The state word holds the owning thread id, and 0 means free.
    params.state = owner == MutexOwner::Caller ? CurrentThreadId() : 0;
    const WinError e = CreateObject(name, ObjectType::Mutex, params, out.m_state);
    // Only its creator owns it: one that found it there does not.
    if (e == WinError::Success && owner == MutexOwner::Caller) {
        out.m_state->recursion = 1;
    }
    return e;
}

WinError Mutex::Open(std::u16string_view name, Mutex& out) {
    return OpenObject(name, ObjectType::Mutex, out.m_state);
}

WaitResult Mutex::Wait(uint32_t timeoutMs) {
    if (!m_state) {
        return WaitResult::Failed;
    }
    ObjectHeader& h = *m_state->header;
    const uint32_t self = CurrentThreadId();
    // A repeated wait by the owning thread only raises the recursion count.
    if (Word(h.state).load() == self) {
        ++m_state->recursion;
        return WaitResult::Signaled;
    }
    const int64_t deadline = DeadlineFor(timeoutMs);
    for (;;) {
        uint32_t owner = Word(h.state).load();
        if (owner == 0) {
            if (Word(h.state).compare_exchange_strong(owner, self)) {
                m_state->recursion = 1;
                return WaitResult::Signaled;
            }
            continue;
        }
        // The owner id is replaced only if it is unchanged; the caller then owns the mutex, and
        // the wait reports Abandoned.
        if (!ThreadIsAlive(owner)) {
            if (Word(h.state).compare_exchange_strong(owner, self)) {
                m_state->recursion = 1;
                return WaitResult::Abandoned;
            }
            continue;
        }
        const int64_t left = deadline - NowMs();
        if (left <= 0) {
            return WaitResult::Timeout;
        }
        // Short slices: an owner that dies wakes nobody.
        FutexWait(&h.state, owner, std::min<int64_t>(left, 50));
    }
}

WinError Mutex::Release() {
    if (!m_state) {
        return WinError::InvalidHandle;
    }
    ObjectHeader& h = *m_state->header;
    // Only the thread whose id is in the state word may release.
    if (Word(h.state).load() != CurrentThreadId()) {
        return WinError::NotOwner;
    }
    // The final release frees the word and wakes all waiters, which then race through their
    // compare-exchange.
    if (--m_state->recursion == 0) {
        Word(h.state).store(0);
        FutexWakeAll(&h.state);
    }
    return WinError::Success;
}

WinError Semaphore::Create(std::u16string_view name, int32_t initialCount, int32_t maximumCount,
                           Semaphore& out, ObjectSecurity security) {
    out.Close();
    // A maximum of 2 with an initial count of 3, a negative initial count or a maximum of 0 are
    // all refused.
    if (maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount) {
        return WinError::InvalidParameter;
    }
    CreateParams params;
    params.security = security;
    params.state = static_cast<uint32_t>(initialCount);
    params.param = static_cast<uint32_t>(maximumCount);
    return CreateObject(name, ObjectType::Semaphore, params, out.m_state);
}

WinError Semaphore::Open(std::u16string_view name, Semaphore& out) {
    return OpenObject(name, ObjectType::Semaphore, out.m_state);
}

WaitResult Semaphore::Wait(uint32_t timeoutMs) {
    return WaitToTake(m_state.get(), timeoutMs, [](ObjectHeader& h, uint32_t& count) {
        // Takes one unit by a compare-exchange from the nonzero value seen; a loss means another
        // waiter took it first.
        return Word(h.state).compare_exchange_strong(count, count - 1);
    });
}

WinError Semaphore::Release(int32_t count, int32_t* previousCount) {
    if (!m_state) {
        return WinError::InvalidHandle;
    }
    if (count <= 0) {
        return WinError::InvalidParameter;
    }
    ObjectHeader& h = *m_state->header;
    uint32_t current = Word(h.state).load();
    for (;;) {
        // The sum is taken in 64 bits, so it cannot wrap: with count 2, adding 3 against a maximum
        // of 4 gives 5 > 4 and returns TooManyPosts with nothing changed.
        if (static_cast<uint64_t>(current) + static_cast<uint32_t>(count) > h.param) {
            return WinError::TooManyPosts;
        }
        // On failure the weak exchange reloads current, and the loop rechecks the maximum against
        // that fresh value; after success current is the count before the add.
        if (Word(h.state).compare_exchange_weak(current, current + static_cast<uint32_t>(count))) {
            break;
        }
    }
    if (previousCount) {
        *previousCount = static_cast<int32_t>(current);
    }
    FutexWakeAll(&h.state);
    return WinError::Success;
}

WinError FileMapping::Create(std::u16string_view name, uint64_t size, FileMapping& out,
                             ObjectSecurity security) {
    out.Close();
    if (size == 0) {
        return WinError::InvalidParameter;
    }
    CreateParams params;
    params.security = security;
    params.dataSize = size;
    return CreateObject(name, ObjectType::Mapping, params, out.m_state);
}

WinError FileMapping::Open(std::u16string_view name, FileMapping& out) {
    return OpenObject(name, ObjectType::Mapping, out.m_state);
}

void* FileMapping::Data() const {
    // The data begins after the header page.
    return m_state ? reinterpret_cast<char*>(m_state->header) + kHeaderSize : nullptr;
}

uint64_t FileMapping::Size() const {
    // The size the creator asked for, not the page-rounded size of the mapping.
    return m_state ? m_state->header->dataSize : 0;
}

}  // namespace zeph::platform
