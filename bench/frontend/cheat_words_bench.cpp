// The typed cheat words' cost per character.
//
// BM_MatchCheatWord: MatchCheatWord over a typed text of 4096 characters
// (letters, with the words inside it; no front end, so a completed word has
// no effect); the time per iteration is per character.
//
// BM_PlainWordCompare: the floor, a plain loop over the nine words per
// character: compare with the word's next letter, count up or start again,
// and reset every count when a word completes.

#include <benchmark/benchmark.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>

#include "frontend/cheat_words.h"
#include "frontend/front_end.h"

namespace bm::bench {
namespace {

const char* const kWords[kCheatWordCount] = {"zintraboke", "merphoscali", "yult",      "dravkimo", "quobrin",
                                             "thaxmoril",  "fenduk",      "crubsvelk", "plimtor"};

std::string TypedText() {
    std::string text;
    uint32_t x = 17;
    while (text.size() < 4096) {
        x = x * 1103515245u + 12345u;
        if ((x >> 16) % 40 == 0)
            text += kWords[(x >> 8) % kCheatWordCount];
        else
            text.push_back(static_cast<char>('a' + (x >> 16) % 26));
    }
    text.resize(4096);
    return text;
}

void BM_MatchCheatWord(benchmark::State& state) {
    CurrentFrontEnd = nullptr;
    const std::string text = TypedText();
    int64_t taken = 0;
    for (auto _ : state) {
        for (const char c : text)
            taken += MatchCheatWord(static_cast<uint8_t>(c)) ? 1 : 0;
    }
    benchmark::DoNotOptimize(taken);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_MatchCheatWord);

void BM_PlainWordCompare(benchmark::State& state) {
    const std::string text = TypedText();
    size_t length[kCheatWordCount];
    for (int32_t k = 0; k < kCheatWordCount; ++k)
        length[k] = std::strlen(kWords[k]);
    size_t matched[kCheatWordCount] = {};
    int64_t taken = 0;
    for (auto _ : state) {
        for (const char typed : text) {
            const auto c = static_cast<char>(std::tolower(static_cast<unsigned char>(typed)));
            bool advanced = false;
            for (int32_t k = 0; k < kCheatWordCount; ++k) {
                if (kWords[k][matched[k]] == c) {
                    advanced = true;
                    if (++matched[k] == length[k]) {
                        for (size_t& m : matched)
                            m = 0;
                        break;
                    }
                } else {
                    matched[k] = kWords[k][0] == c ? 1 : 0;
                    advanced = advanced || matched[k] != 0;
                }
            }
            taken += advanced ? 1 : 0;
        }
    }
    benchmark::DoNotOptimize(taken);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_PlainWordCompare);

}  // namespace
}  // namespace bm::bench
