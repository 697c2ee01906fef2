/*
 * Maps a whole file read-only with mmap and reports failures as Windows error codes, along with
 * the step that failed. Open goes through the platform File wrapper, checks the size, then maps a
 * private read-only view. The File closes when Open returns, while the mapping stays. Moves hand
 * over the pointer and size and leave the source empty, so one object at most unmaps a view,
 * through Close or the destructor.
 */
#include "platform/file_view.h"

#include <sys/mman.h>

#include <cerrno>
#include <utility>

#include "platform/files.h"

namespace zeph::platform {
namespace {

// ERROR_FILE_INVALID: what Windows answers for mapping an empty file.
constexpr WinError kFileInvalid = static_cast<WinError>(1006);

}  // namespace

FileView::~FileView() { Close(); }

// The source is left null, so its own Close does nothing.
FileView::FileView(FileView&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)) {}

FileView& FileView::operator=(FileView&& other) noexcept {
    // Without the self-move check, Close would unmap the view and the now-null pointer would then
    // be taken back.
    if (this != &other) {
        Close();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

WinError FileView::Open(std::u16string_view path, FileView& out, Step* failedStep) {
    // `out` is emptied first, so after any failure it holds no view rather than an old one.
    out.Close();
    auto fail = [&](Step step, WinError error) {
        if (failedStep != nullptr) {
            *failedStep = step;
        }
        return error;
    };
    File file;
    if (const WinError e = File::Open(path, FileAccess::Read, FileShare::Read,
                                      Disposition::OpenExisting, file);
        e != WinError::Success) {
        return fail(Step::OpenFile, e);
    }
    uint64_t size = 0;
    if (const WinError e = file.Size(size); e != WinError::Success) {
        // A failed size query is reported as the CreateMapping step.
        return fail(Step::CreateMapping, e);
    }
    if (size == 0) {
        // A zero-length file gets the Windows answer for mapping an empty file before mmap, which
        // does not accept a zero length, is called.
        return fail(Step::CreateMapping, kFileInvalid);
    }
    // A size that size_t cannot hold cannot be mapped, and it is reported as out of memory.
    if (size > SIZE_MAX) {
        return fail(Step::MapView, WinError::NotEnoughMemory);
    }
    void* view = ::mmap(nullptr, static_cast<size_t>(size), PROT_READ, MAP_PRIVATE,
                        file.NativeHandle(), 0);
    if (view == MAP_FAILED) {
        return fail(Step::MapView, WinErrorFromErrno(errno));
    }
    // As on Windows, the view outlives the file handle.
    out.m_data = static_cast<const uint8_t*>(view);
    out.m_size = size;
    return WinError::Success;
}

void FileView::Close() {
    if (m_data != nullptr) {
        ::munmap(const_cast<uint8_t*>(m_data), static_cast<size_t>(m_size));
        m_data = nullptr;
        m_size = 0;
    }
}

}  // namespace zeph::platform
