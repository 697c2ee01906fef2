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

}  // namespace zeph::platform
