#pragma once
// Every UI text (a column of the text database's language row) that the race
// can show: the messages of the rules, the objectives, the wrecks and
// checkpoints, the damage events and the results, and the player's name of
// a free race. The data pack writes each of them in the three languages; a
// test walks the list against the pack.
//
// Thread rule: none (constant data).

#include <cstdint>
#include <span>

namespace bm {

// The numbers, each once, in ascending order.
std::span<const int32_t> RaceUiTextNumbers();

}  // namespace bm
