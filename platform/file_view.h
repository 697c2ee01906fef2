// A whole file mapped read-only into memory, the way the installer reads its
// own executable: opened for reading with read sharing, then mapped as a
// read-only view. The view stays valid until Close or destruction.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/win_error.h"

namespace zeph::platform {

class FileView {
public:
    // Which call failed, so that callers can say which step went wrong.
    enum class Step : uint8_t {
        OpenFile,       // CreateFile
        CreateMapping,  // CreateFileMapping (an empty file cannot be mapped)
        MapView,        // MapViewOfFile
    };

    FileView() = default;
    ~FileView();
    FileView(FileView&& other) noexcept;
    FileView& operator=(FileView&& other) noexcept;
    FileView(const FileView&) = delete;
    FileView& operator=(const FileView&) = delete;

    // `failedStep` (may be null) names the step of a failure.
    static WinError Open(std::u16string_view path, FileView& out, Step* failedStep = nullptr);

    bool IsOpen() const { return m_data != nullptr; }
    const uint8_t* Data() const { return m_data; }
    uint64_t Size() const { return m_size; }
    void Close();

private:
    const uint8_t* m_data = nullptr;
    uint64_t m_size = 0;
};

}  // namespace zeph::platform
