// Libraries of the host system loaded at run time by their run-time name
// (libcurl, SDL): what the program only needs on some paths is not mapped
// at its start. Loaded libraries stay loaded for the rest of the process.
// Any thread.
#pragma once

#include <string>

namespace zeph::platform {

// The library, or null with the loader's reason in error.
void* LoadSystemLibrary(const char* soname, std::string& error);

// A function of a loaded library, or null when it has none.
void* SystemLibrarySymbol(void* library, const char* name);

// Fills a table of typed function pointers from one loaded library and
// keeps the first name the library lacks.
class SymbolFiller {
  public:
    explicit SymbolFiller(void* library) : m_library(library) {}

    template <typename Fn>
    void Fill(Fn& slot, const char* name) {
        slot = reinterpret_cast<Fn>(SystemLibrarySymbol(m_library, name));
        if (slot == nullptr && m_missing.empty()) {
            m_missing = name;
        }
    }
    // Empty when every function was found.
    const std::string& Missing() const { return m_missing; }

  private:
    void* m_library;
    std::string m_missing;
};

}  // namespace zeph::platform
