// The one loop that reads a source to its end in pieces: files opened
// through the platform layer, host files and C streams alike.
#pragma once

#include <cstddef>
#include <span>

namespace zeph {

// Calls `read(data, capacity, got)` until it yields no bytes, handing each
// piece to `sink(data, size)`. Both return an error value whose default
// (zero) means success; the first failure ends the loop and is returned.
template <typename Error, typename Read, typename Sink>
Error ReadInPieces(std::span<char> buffer, Read&& read, Sink&& sink) {
    for (;;) {
        size_t got = 0;
        if (const Error e = read(buffer.data(), buffer.size(), got); e != Error{}) {
            return e;
        }
        if (got == 0) {
            return Error{};
        }
        if (const Error e = sink(static_cast<const char*>(buffer.data()), got); e != Error{}) {
            return e;
        }
    }
}

}  // namespace zeph
