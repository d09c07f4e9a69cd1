/*
 * Checks the program cache on its own, with no graphics device: binaries stored under a key made
 * from two source texts are written out as bytes, read back through a memory source and compared.
 * The two-entry cache is the common starting point, and the layout of its file is the base for the
 * damage cases. Further tests cover a loader that waits for the first use, replacing and dropping
 * entries, and the rule that a refused file leaves the cache empty. The driver name a cache is
 * made with has to match the one in the file, or the read fails.
 */
#include "gfx/program_cache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/byte_source.h"

namespace bm {
namespace {

std::vector<uint8_t> Bytes(std::initializer_list<uint8_t> list) {
    return std::vector<uint8_t>(list);
}

// A cache of two binaries for the driver "llvmpipe".
ProgramCache TwoEntries() {
    ProgramCache cache("llvmpipe");
    // This entry takes 16 + 4 + 4 + 3 = 27 bytes in the file, so the second one starts at 24 + 27
    // = 51. The damage test relies on these offsets.
    cache.Store(ProgramCache::KeyOf("vertex a", "pixel a"), 0x875F, std::vector<uint8_t>{1, 2, 3});
    cache.Store(ProgramCache::KeyOf("vertex b", "pixel b"), 0x875F, std::vector<uint8_t>(300, 7));
    return cache;
}

// The source lives only for this call, so the cache has to hold its own data by the time Read
// returns.
bool ReadInto(ProgramCache& cache, const std::vector<uint8_t>& file) {
    MemorySource source(file);
    return cache.Read(source);
}

TEST(ProgramCache, WhatIsWrittenReadsBack) {
    const ProgramCache written = TwoEntries();
    EXPECT_TRUE(written.changed());
    ProgramCache read("llvmpipe");
    ASSERT_TRUE(ReadInto(read, written.Write()));
    // Entries that came from a file do not count as a change; only the stores in the written cache
    // did.
    EXPECT_FALSE(read.changed());
    ASSERT_EQ(read.size(), 2u);
    const ProgramBinary* a = read.Find(ProgramCache::KeyOf("vertex a", "pixel a"));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->format, 0x875Fu);
    EXPECT_EQ(a->bytes, Bytes({1, 2, 3}));
    // Both texts are known to the cache, but not as a pair.
    EXPECT_EQ(read.Find(ProgramCache::KeyOf("vertex a", "pixel b")), nullptr);
    // Equal bytes also mean that the entries keep their order through a round trip.
    EXPECT_EQ(read.Write(), written.Write());
}

// A loader handed over waits for the cache's first use and runs once; what
// is stored or forgotten then changes what it loaded.
TEST(ProgramCache, AWaitingLoaderRunsAtTheFirstUseAndOnce) {
    struct FileLoader final : ProgramCacheLoader {
        std::vector<uint8_t> file;
        int loads = 0;
        void Load(ProgramCache& cache) override {
            ++loads;
            // This fills the cache from inside its own first use; the count of 1 checked below
            // shows that it does not start the loader again.
            EXPECT_TRUE(ReadInto(cache, file));
        }
    };
    const ProgramCacheKey a = ProgramCache::KeyOf("vertex a", "pixel a");
    const ProgramCacheKey b = ProgramCache::KeyOf("vertex b", "pixel b");
    const ProgramCacheKey c = ProgramCache::KeyOf("vertex c", "pixel c");
    struct Use {
        const char* what;
        void (*use)(ProgramCache& cache, const ProgramCacheKey& key);
        size_t entries;  // then
    };
    // The file holds a and b. Asking leaves 2 entries, storing c makes 3, and forgetting a leaves
    // 1.
    const Use uses[] = {
        {"a link asks", [](ProgramCache& cache, const ProgramCacheKey&) { cache.LoadNow(); }, 2},
        {"a binary is stored",
         [](ProgramCache& cache, const ProgramCacheKey& key) {
             cache.Store(key, 1, std::vector<uint8_t>{5});
         },
         3},
        {"a binary is forgotten", [](ProgramCache& cache, const ProgramCacheKey& key) { cache.Forget(key); },
         1},
    };
    for (const Use& u : uses) {
        // Declared before the cache and so destroyed after it, since the cache is given only the
        // loader's address.
        FileLoader loader;
        loader.file = TwoEntries().Write();
        ProgramCache cache("llvmpipe");
        cache.LoadWhenFirstUsed(&loader);
        EXPECT_EQ(loader.loads, 0) << u.what;
        // Asking for the size is not a use: it answers 0 while the loader still waits.
        EXPECT_EQ(cache.size(), 0u) << u.what;
        // Only the forgetting case expects 1 entry, so that number selects a, which is in the
        // file; the other cases get c, which is not.
        u.use(cache, u.entries == 1 ? a : c);
        EXPECT_EQ(loader.loads, 1) << u.what;
        EXPECT_EQ(cache.size(), u.entries) << u.what;
        // No case touches b, so finding it shows that the file's entries outlived the first use.
        EXPECT_NE(cache.Find(b), nullptr) << u.what;
        cache.LoadNow();
        cache.Store(c, 2, std::vector<uint8_t>{6});
        EXPECT_EQ(loader.loads, 1) << u.what << ": loaded once";
        EXPECT_EQ(cache.Find(c)->format, 2u) << u.what;
    }
}

TEST(ProgramCache, KeysTellSourcesApart) {
    // Plain joining would give "abc" for this pair and for ("a", "bc") alike, so the border
    // between the texts has to count in the key.
    const ProgramCacheKey key = ProgramCache::KeyOf("ab", "c");
    EXPECT_EQ(key, ProgramCache::KeyOf("ab", "c"));
    // The same bytes split differently, swapped, or one byte changed.
    EXPECT_FALSE(key == ProgramCache::KeyOf("a", "bc"));
    EXPECT_FALSE(key == ProgramCache::KeyOf("c", "ab"));
    EXPECT_FALSE(key == ProgramCache::KeyOf("ab", "d"));
}

TEST(ProgramCache, StoreReplacesAndForgetDrops) {
    ProgramCache cache("llvmpipe");
    const ProgramCacheKey key = ProgramCache::KeyOf("v", "p");
    cache.Store(key, 1, std::vector<uint8_t>{1});
    cache.Store(key, 2, std::vector<uint8_t>{9, 9});
    ASSERT_EQ(cache.size(), 1u);
    EXPECT_EQ(cache.Find(key)->format, 2u);
    cache.Forget(key);
    EXPECT_EQ(cache.Find(key), nullptr);
    EXPECT_EQ(cache.size(), 0u);
}

// Every damage refuses the whole file: nothing of it is kept.
TEST(ProgramCache, DamagedOrForeignFilesAreRefused) {
    const std::vector<uint8_t> good = TwoEntries().Write();
    // Offsets: magic 0, version 4, driver length 8, driver 12 (8 bytes),
    // count 20, first entry 24: keys, format 40, size 44, bytes 48.
    struct Case {
        const char* what;
        size_t offset;
        std::vector<uint8_t> bytes;  // written over the good file at offset
    };
    // Numbers are stored low byte first: {0x01, 0x04, 0, 0} is 1025, {0x01, 0x10, 0, 0} is 4097
    // and {0x01, 0, 0, 0x01} is 16777217. The other driver name keeps the length of 8, so the
    // later offsets still hold.
    const Case cases[] = {
        {"magic", 0, {'X'}},
        {"version", 4, {2}},
        {"driver length beyond the file", 8, {0xFF, 0xFF, 0, 0}},
        {"driver length above the limit", 8, {0x01, 0x04, 0, 0}},
        {"another driver", 12, {'s', 'o', 'f', 't'}},
        {"count above the limit", 20, {0x01, 0x10, 0, 0}},
        {"count beyond the entries", 20, {3, 0, 0, 0}},
        {"size beyond the file", 44, {0xFF, 0xFF, 0xFF, 0}},
        {"size above the limit", 44, {0x01, 0, 0, 0x01}},
        {"the second key made equal to the first", 51, {}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> file = good;
        // This row is found by its text, so the name here and in the table must stay equal. Its
        // byte list is empty, and the other branch would leave the file undamaged.
        if (std::strcmp(c.what, "the second key made equal to the first") == 0) {
            std::memcpy(file.data() + 51, file.data() + 24, 16);  // the first entry is 27 bytes long
        } else {
            std::memcpy(file.data() + c.offset, c.bytes.data(), c.bytes.size());
        }
        ProgramCache cache("llvmpipe");
        EXPECT_FALSE(ReadInto(cache, file)) << c.what;
        EXPECT_EQ(cache.size(), 0u) << c.what;
    }
    // Truncated anywhere, or with a byte more at the end.
    for (size_t length = 0; length < good.size(); ++length) {
        // A cut at 51 bytes ends exactly between the two entries, where only the count of 2 tells
        // that something is gone.
        ProgramCache cache("llvmpipe");
        EXPECT_FALSE(ReadInto(cache, std::vector<uint8_t>(good.begin(), good.begin() + length))) << length;
    }
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    ProgramCache cache("llvmpipe");
    EXPECT_FALSE(ReadInto(cache, longer));
}

}  // namespace
}  // namespace bm
