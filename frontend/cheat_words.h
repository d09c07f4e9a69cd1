#pragma once
// The typed cheat words: nine words the player may type in a menu or during
// a race. The window procedure offers every typed character to
// MatchCheatWord; a character that advances a word is kept from the game's
// keyboard state (the front end's text input still gets it), and the
// character that completes a word carries out the word's effect:
//
//   word         id  effect
//   zintraboke    1  release all cars (the car table of the front end's data)
//   merphoscali   2  release all tracks
//   yult          3  repair the players' cars (not during a replay)
//   dravkimo      4  the players' cars take no damage
//   quobrin       5  race cheat A: the rapid-fire gun
//   thaxmoril     6  race cheat C: unlimited nitro, and the nitro refilled
//   fenduk        8  every traffic car a new dirt level from 0.2 up to 0.5
//   crubsvelk    11  race cheat B: the gun in every race (not in split screen)
//   plimtor      12  race cheat D: no respawn after leaving the track
//
// Nothing acts while the front end is in its title screens (state below 3);
// ids 3 to 12 act only while a race runs, on the cars without the computer
// flag. A mismatch restarts a word from its first character only.
//
// Thread rule: main thread only (inside the window procedure).

#include <cstdint>

namespace bm {

inline constexpr int32_t kCheatWordCount = 9;

// Characters of each word matched so far.
struct CheatWordProgress {
    int32_t matched[kCheatWordCount] = {};
};
CheatWordProgress& CurrentCheatWordProgress();

// Offers one typed character; true when it advanced (or completed) a word.
bool MatchCheatWord(uint8_t c);
// Carries out the effect of a completed word.
void ApplyCheat(int32_t id);

}  // namespace bm
