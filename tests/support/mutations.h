#pragma once
// The damaged files made from a valid one for the in-build fuzz replay and
// the loaders' tests: the file itself, every strict prefix (shortest first)
// and every single-byte overwrite with 0x00, 0x7F, 0x80 and 0xFF (where the
// byte differs), in file order.

#include <cstdint>
#include <span>
#include <vector>

namespace bm::test {

inline constexpr uint8_t kOverwriteValues[] = {0x00, 0x7F, 0x80, 0xFF};

template <typename Fn>
void ForEachMutation(const std::vector<uint8_t>& valid, Fn&& fn) {
    fn(std::span<const uint8_t>(valid));
    for (size_t length = 0; length < valid.size(); ++length) {
        // A copy of exactly the prefix, so that a read past it is caught.
        const std::vector<uint8_t> prefix(valid.begin(), valid.begin() + static_cast<std::ptrdiff_t>(length));
        fn(std::span<const uint8_t>(prefix));
    }
    std::vector<uint8_t> changed = valid;
    for (size_t i = 0; i < valid.size(); ++i) {
        for (const uint8_t value : kOverwriteValues) {
            if (valid[i] == value) continue;
            changed[i] = value;
            fn(std::span<const uint8_t>(changed));
        }
        changed[i] = valid[i];
    }
}

}  // namespace bm::test
