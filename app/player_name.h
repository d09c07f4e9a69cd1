#pragma once
// The player's name and the licence-plate text derived from it. Both only
// feed two start-up log lines.

#include <cstddef>
#include <string>

namespace bm {

inline constexpr size_t kPlayerNameSize = 64;
inline constexpr size_t kPlateNameSize = 12;
inline constexpr size_t kNameLength = 11;

extern char PlayerName[kPlayerNameSize];
extern char PlateName[kPlateNameSize];

struct PlayerNames {
    std::string player;  // at most 11 characters
    std::string plate;   // at most 11 characters, each with a code from 33 to 90 or "?"
};

// The account name, else the host name, else "MyName" (a name that does not
// fit the 64-byte buffer counts as unavailable). The player name is that text
// cut after 11 characters; the plate is its upper-case form with every
// character outside the codes 33 to 90 (a blank, any byte of 128 or more)
// replaced by "?".
PlayerNames MakePlayerNames(const std::string& accountName, const std::string& hostName);

// Fills PlayerName and PlateName from the account and the machine.
void SetPlayerNames();

}  // namespace bm
