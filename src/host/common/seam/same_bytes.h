// Whether two blocks of bytes are the same, compared eight bytes at a time: the WebAssembly
// build's library compares byte by byte, and a whole screen is compared after every pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

inline bool same_bytes(const void* a, const void* b, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(a);
    const auto* q = static_cast<const unsigned char*>(b);
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t x = 0;
        std::uint64_t y = 0;
        std::memcpy(&x, p + i, 8);
        std::memcpy(&y, q + i, 8);
        if (x != y) return false;
    }
    for (; i < n; ++i) {
        if (p[i] != q[i]) return false;
    }
    return true;
}
