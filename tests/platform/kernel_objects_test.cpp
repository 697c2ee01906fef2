/*
 * Tests the named kernel objects of the platform layer (file mappings, events, mutexes, semaphores
 * and named pipes) against Windows rules, each test inside a fresh ProfileFixture. Several tests
 * start the helper program through helper::StartHelper or helper::RunHelper to show that names,
 * signals, ownership and object lifetimes reach across processes. The helper answers by exit code:
 * 0 done, 1 the wait timed out, 2 the object could not be opened. Handshakes use a "ready" event
 * that the test creates before starting the helper, because the helper only opens existing
 * objects; the test waits on that event before checking the object the helper holds.
 */
#include "platform/processes/kernel_objects.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <thread>

#include "platform/machine/files.h"
#include "platform/processes/named_pipe.h"
#include "tests/platform/helper_process.h"
#include "tests/support/profile_fixture.h"

namespace zeph::platform {
namespace {

using zeph::test::ProfileFixture;

// The single-instance check of the installer.
TEST(KernelObjects, SecondMappingOfANameAlreadyExists) {
    ProfileFixture profile;
    constexpr std::u16string_view kName = u"zedozurerare_{0A3C83FD-7B1D-4c3f-8932-190BA6D25F90}";
    FileMapping first, second;
    // The first Create of a name returns Success. A second Create of the same name returns
    // AlreadyExists but still hands back an open handle to the same memory, and that is how a
    // running copy is detected.
    ASSERT_EQ(FileMapping::Create(kName, 4, first), WinError::Success);
    // Writing through the first view lets the later memcmp prove that the second Create joined the
    // same section and did not get fresh memory.
    std::memcpy(first.Data(), "ping", 4);
    ASSERT_EQ(FileMapping::Create(kName, 4, second), WinError::AlreadyExists);
    ASSERT_TRUE(second.IsOpen());
    EXPECT_EQ(std::memcmp(second.Data(), "ping", 4), 0);
    // Size reports the size of the existing section, 4 bytes here, for a handle that joined it
    // through an AlreadyExists Create.
    EXPECT_EQ(second.Size(), 4u);
    FileMapping opened;
    EXPECT_EQ(FileMapping::Open(kName, opened), WinError::Success);
    first.Close();
    second.Close();
    opened.Close();
    // The last handle closed: the name is free again.
    EXPECT_EQ(FileMapping::Open(kName, opened), WinError::FileNotFound);
    EXPECT_EQ(FileMapping::Create(kName, 4, first), WinError::Success);
    // Create with size 0 returns InvalidParameter even though the name exists again. So the size
    // is checked before the name is looked up, and the call does not return AlreadyExists.
    EXPECT_EQ(FileMapping::Create(kName, 0, second), WinError::InvalidParameter);
}

TEST(KernelObjects, NamesPrefixesAndTypes) {
    ProfileFixture profile;
    Event local, global, other;
    ASSERT_EQ(Event::Create(u"Shared", EventReset::Manual, EventState::Clear, local),
              WinError::Success);
    EXPECT_EQ(Event::Create(u"Local\\Shared", EventReset::Manual, EventState::Clear, other),
              WinError::AlreadyExists);  // a bare name is Local
    // Global is a namespace apart from Local, so the same short name creates a second, separate
    // event there.
    EXPECT_EQ(Event::Create(u"Global\\Shared", EventReset::Manual, EventState::Clear, global),
              WinError::Success);
    EXPECT_EQ(Event::Open(u"shared", other), WinError::FileNotFound);  // names are case-sensitive
    Mutex mutex;
    EXPECT_EQ(Mutex::Open(u"Shared", mutex), WinError::InvalidHandle);  // the name holds an event
    // A Create on a name that already holds another object type fails with InvalidHandle. A Create
    // on a name holding the same type would return AlreadyExists instead.
    EXPECT_EQ(Mutex::Create(u"Shared", MutexOwner::None, mutex), WinError::InvalidHandle);
    // A backslash is only accepted after a known namespace prefix, so "a\\b" gives PathNotFound. A
    // known prefix with an empty name after it also gives PathNotFound.
    EXPECT_EQ(Event::Create(u"a\\b", EventReset::Manual, EventState::Clear, other),
              WinError::PathNotFound);
    EXPECT_EQ(Event::Open(u"Global\\", other), WinError::PathNotFound);
}

TEST(KernelObjects, EventsResetManuallyOrByTheWait) {
    ProfileFixture profile;
    // Only whether name is empty matters: the empty pass creates two unnamed events, and the named
    // pass uses the separate names Local\\manual and Local\\auto.
    for (const std::u16string_view name : {u"Local\\ev", u""}) {  // named and unnamed
        Event manual, automatic;
        ASSERT_EQ(Event::Create(name.empty() ? name : u"Local\\manual", EventReset::Manual,
                                EventState::Set, manual),
                  WinError::Success);
        ASSERT_EQ(Event::Create(name.empty() ? name : u"Local\\auto", EventReset::Auto,
                                EventState::Clear, automatic),
                  WinError::Success);
        EXPECT_EQ(manual.Wait(0), WaitResult::Signaled);
        EXPECT_EQ(manual.Wait(0), WaitResult::Signaled);  // stays set
        manual.Reset();
        // Wait takes milliseconds. After Reset, a 10 ms wait on the manual event must end in
        // Timeout.
        EXPECT_EQ(manual.Wait(10), WaitResult::Timeout);
        automatic.Set();
        EXPECT_EQ(automatic.Wait(0), WaitResult::Signaled);
        EXPECT_EQ(automatic.Wait(10), WaitResult::Timeout);  // the wait cleared it

        // A waiting thread wakes when another sets it.
        std::atomic<int> woke{0};
        // The thread stores 1 for Signaled and 2 for anything else, so 0 means it has not
        // finished. The 20 s limit only stops the test hanging for ever.
        std::thread waiter([&] { woke = automatic.Wait(20000) == WaitResult::Signaled ? 1 : 2; });
        // The short sleep lets the thread block in Wait before Set is called. If Set came first,
        // the auto-reset event would stay set until the thread's wait took it, so the check holds
        // either way.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        automatic.Set();
        waiter.join();
        EXPECT_EQ(woke, 1);
    }
}

TEST(KernelObjects, EventsAcrossProcesses) {
    ProfileFixture profile;
    Event go;
    // The event must exist before the helper starts, because event-wait only opens an existing
    // name and exits 2 when it is missing.
    ASSERT_EQ(Event::Create(u"Global\\go", EventReset::Manual, EventState::Clear, go,
                            ObjectSecurity::Everyone),
              WinError::Success);
    Process waiter;
    ASSERT_EQ(helper::StartHelper("event-wait Global\\go 20000", waiter), WinError::Success);
    // Set may land before or after the helper starts waiting. The event is manual-reset and stays
    // set, so the helper exits 0 in both cases.
    go.Set();
    ASSERT_EQ(waiter.Wait(30000), WaitResult::Signaled);
    EXPECT_EQ(waiter.ExitCode(), 0u);

    // The other way round, and a reset made by another process counts here.
    Event back;
    ASSERT_EQ(Event::Create(u"Local\\back", EventReset::Auto, EventState::Clear, back),
              WinError::Success);
    // RunHelper waits for the helper to end. By the next line the helper has already set the
    // auto-reset event, and the wait here takes that signal and clears it.
    EXPECT_EQ(helper::RunHelper("event-set Local\\back"), 0u);
    EXPECT_EQ(back.Wait(20000), WaitResult::Signaled);
    // A 0 ms wait only polls. go is still set because nothing has reset the manual event, so the
    // helper exits 0.
    EXPECT_EQ(helper::RunHelper("event-wait Global\\go 0"), 0u);
    go.Reset();
    // After the Reset in this process, the helper's 50 ms wait times out and it exits 1.
    EXPECT_EQ(helper::RunHelper("event-wait Global\\go 50"), 1u);
    // Opening a name nobody created makes the helper exit 2.
    EXPECT_EQ(helper::RunHelper("event-set Local\\missing"), 2u);
}

// An object whose holder died disappears: a crashed installer never blocks
// the next one.
TEST(KernelObjects, DeadHoldersObjectDisappears) {
    ProfileFixture profile;
    Event ready;
    ASSERT_EQ(Event::Create(u"Local\\ready", EventReset::Manual, EventState::Clear, ready),
              WinError::Success);
    Process holder;
    // The helper creates the mapping first, then sets Local\\ready, then sleeps. Waiting on ready
    // therefore guarantees the mapping exists before the checks.
    ASSERT_EQ(helper::StartHelper("hold-mapping Local\\instance Local\\ready", holder),
              WinError::Success);
    ASSERT_EQ(ready.Wait(20000), WaitResult::Signaled);
    FileMapping mapping;
    // AlreadyExists shows this process sees the helper's mapping. Closing this handle at once
    // leaves the helper's handle as the only one.
    EXPECT_EQ(FileMapping::Create(u"Local\\instance", 4, mapping), WinError::AlreadyExists);
    mapping.Close();

    ASSERT_EQ(holder.Terminate(), WinError::Success);  // killed: it closes nothing itself
    // The test must wait for the exit: the name is only free once the killed process's handles are
    // gone, and the two checks below depend on that.
    ASSERT_EQ(holder.Wait(20000), WaitResult::Signaled);
    EXPECT_EQ(FileMapping::Open(u"Local\\instance", mapping), WinError::FileNotFound);
    EXPECT_EQ(FileMapping::Create(u"Local\\instance", 4, mapping), WinError::Success);
}

TEST(KernelObjects, MutexOwnershipRecursionAndAbandonment) {
    ProfileFixture profile;
    Mutex mutex;
    // MutexOwner::Caller makes this thread the owner with a count of 1, and the Wait(0) below
    // raises it to 2. That is why two Releases are needed before the other thread can take the
    // mutex.
    ASSERT_EQ(Mutex::Create(u"Local\\m", MutexOwner::Caller, mutex), WinError::Success);
    EXPECT_EQ(mutex.Wait(0), WaitResult::Signaled);  // recursive for its owner
    std::atomic<int> other{0};
    std::thread thread([&] {
        Mutex mine;
        ASSERT_EQ(Mutex::Open(u"Local\\m", mine), WinError::Success);
        // Releasing a mutex the thread does not own returns NotOwner and leaves ownership
        // unchanged.
        EXPECT_EQ(mine.Release(), WinError::NotOwner);
        other = mine.Wait(20000) == WaitResult::Signaled ? 1 : 2;
        EXPECT_EQ(mine.Release(), WinError::Success);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The thread is still blocked because this thread owns the mutex twice.
    EXPECT_EQ(other, 0);
    EXPECT_EQ(mutex.Release(), WinError::Success);
    EXPECT_EQ(other, 0);  // still held once
    EXPECT_EQ(mutex.Release(), WinError::Success);
    thread.join();
    EXPECT_EQ(other, 1);
    // Both acquisitions were released and the other thread took the mutex and then released it, so
    // this thread is not the owner and a third Release returns NotOwner.
    EXPECT_EQ(mutex.Release(), WinError::NotOwner);

    // A process that ends owning a mutex abandons it to the next waiter.
    Event ready;
    ASSERT_EQ(Event::Create(u"Local\\mready", EventReset::Manual, EventState::Clear, ready),
              WinError::Success);
    Mutex held;
    ASSERT_EQ(Mutex::Create(u"Local\\held", MutexOwner::None, held), WinError::Success);
    // The helper's Create accepts AlreadyExists, takes the mutex, sets mready and exits 0 while
    // still owning the mutex. RunHelper waits for that exit, so the mutex is already abandoned
    // when the next line runs.
    EXPECT_EQ(helper::RunHelper("hold-mutex Local\\held Local\\mready"), 0u);
    // The first wait after the owner died returns Abandoned and with it ownership. The Wait(0)
    // after it is a recursive acquire, so two Releases balance the two waits.
    EXPECT_EQ(held.Wait(20000), WaitResult::Abandoned);
    EXPECT_EQ(held.Wait(0), WaitResult::Signaled);
    EXPECT_EQ(held.Release(), WinError::Success);
    EXPECT_EQ(held.Release(), WinError::Success);
}

TEST(KernelObjects, SemaphoreCounts) {
    ProfileFixture profile;
    Semaphore sem;
    // An initial count of 3 is above the maximum of 2 and is rejected.
    EXPECT_EQ(Semaphore::Create(u"Local\\s", 3, 2, sem), WinError::InvalidParameter);
    ASSERT_EQ(Semaphore::Create(u"Local\\s", 1, 2, sem), WinError::Success);
    EXPECT_EQ(sem.Wait(0), WaitResult::Signaled);
    EXPECT_EQ(sem.Wait(10), WaitResult::Timeout);
    int32_t previous = -1;
    // Releasing 2 at a count of 0 raises the count to the maximum of 2 and reports 0 as the
    // previous count. One more would make 3, above 2, so that Release returns TooManyPosts and the
    // count stays at 2. The two waits that succeed through the second handle, followed by a
    // timeout, show this.
    EXPECT_EQ(sem.Release(2, &previous), WinError::Success);
    EXPECT_EQ(previous, 0);
    EXPECT_EQ(sem.Release(1, &previous), WinError::TooManyPosts);
    Semaphore again;
    ASSERT_EQ(Semaphore::Open(u"Local\\s", again), WinError::Success);
    EXPECT_EQ(again.Wait(0), WaitResult::Signaled);
    EXPECT_EQ(again.Wait(0), WaitResult::Signaled);
    EXPECT_EQ(again.Wait(0), WaitResult::Timeout);
}

// What the check leaf for kernel objects tells apart: a mutex that may not
// be opened still exists, events and semaphores then count as absent.
TEST(KernelObjects, ObjectsNobodyMayOpen) {
    ProfileFixture profile;
    Mutex mutex;
    Event event;
    Semaphore sem;
    // ObjectSecurity::Nobody leaves the creator its own handle. Every later Open, in this process
    // and in the helper, gets AccessDenied.
    ASSERT_EQ(Mutex::Create(u"Global\\guarded", MutexOwner::None, mutex, ObjectSecurity::Nobody),
              WinError::Success);
    ASSERT_EQ(Event::Create(u"Global\\guarded-ev", EventReset::Manual, EventState::Set, event,
                            ObjectSecurity::Nobody),
              WinError::Success);
    ASSERT_EQ(Semaphore::Create(u"Global\\guarded-sem", 0, 1, sem, ObjectSecurity::Nobody),
              WinError::Success);
    Mutex m2;
    Event e2;
    Semaphore s2;
    EXPECT_EQ(Mutex::Open(u"Global\\guarded", m2), WinError::AccessDenied);
    EXPECT_EQ(Event::Open(u"Global\\guarded-ev", e2), WinError::AccessDenied);
    EXPECT_EQ(Semaphore::Open(u"Global\\guarded-sem", s2), WinError::AccessDenied);
    // A name nobody created returns FileNotFound, not AccessDenied, and that is what tells a
    // guarded mutex apart from a missing one.
    EXPECT_EQ(Mutex::Open(u"Global\\absent", m2), WinError::FileNotFound);
    EXPECT_EQ(helper::RunHelper("event-wait Global\\guarded-ev 0"), 2u);  // refused to others too
}

TEST(KernelObjects, NamedPipes) {
    ProfileFixture profile;
    NamedPipe server;
    ASSERT_EQ(NamedPipe::CreateServer(u"\\\\.\\pipe\\Zeph_Test", server), WinError::Success);
    NamedPipe duplicate;
    EXPECT_EQ(NamedPipe::CreateServer(u"zeph_test", duplicate), WinError::AccessDenied);

    NamedPipe connection;
    // No client is waiting yet, so Accept gives up after 10 ms with WaitTimeout.
    EXPECT_EQ(server.Accept(10, connection), WinError::WaitTimeout);
    // A client through the file interface, as the check leaf opens pipes.
    File client;
    // The PIPE folder name is also matched without regard to case. The client connects before
    // Accept is called, and the connection waits until the server accepts it.
    ASSERT_EQ(File::Open(u"\\\\.\\PIPE\\zeph_test", FileAccess::ReadWrite, FileShare::None,
                         Disposition::OpenExisting, client),
              WinError::Success);
    // Accept succeeds at once because the client's connection is already waiting.
    ASSERT_EQ(server.Accept(5000, connection), WinError::Success);
    ASSERT_EQ(client.Write("hello", 5), WinError::Success);
    char buffer[16] = {};
    size_t got = 0;
    ASSERT_EQ(connection.Read(buffer, sizeof buffer, &got), WinError::Success);
    EXPECT_EQ(std::string(buffer, got), "hello");
    client.Close();
    // Once the client closes its end, a Read on the server's connection returns BrokenPipe instead
    // of blocking.
    EXPECT_EQ(connection.Read(buffer, sizeof buffer, &got), WinError::BrokenPipe);

    server.Close();
    NamedPipe late;
    // Closing the only server removes the pipe name, so both Connect and File::Open return
    // FileNotFound.
    EXPECT_EQ(NamedPipe::Connect(u"\\\\.\\pipe\\zeph_test", late), WinError::FileNotFound);
    EXPECT_EQ(File::Open(u"\\\\.\\pipe\\none", FileAccess::ReadWrite, FileShare::None,
                         Disposition::OpenExisting, client),
              WinError::FileNotFound);
}

}  // namespace
}  // namespace zeph::platform
