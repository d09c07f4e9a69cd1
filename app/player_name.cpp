/*
 * Picks one usable name from the account and host names, derives the player and plate texts from
 * it, and copies both into fixed global buffers.
 */
#include "app/player_name.h"

#include <cstring>

#include "platform/system_info.h"

namespace bm {

char PlayerName[kPlayerNameSize] = {};
char PlateName[kPlateNameSize] = {};

namespace {

// A name is available when it is not empty and fits the buffer with its end.
bool Fits(const std::string& name) {
    return !name.empty() && name.size() < kPlayerNameSize;
}

}  // namespace

PlayerNames MakePlayerNames(const std::string& accountName, const std::string& hostName) {
    std::string name = Fits(accountName) ? accountName : Fits(hostName) ? hostName : "MyName";
    PlayerNames names;
    names.player = name.substr(0, kNameLength);
    for (const char c : name) {
        if (names.plate.size() == kNameLength) break;
        const char upper = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        // As a signed char, a byte of 128 or more turns negative and so fails the lower bound;
        // "a_1" becomes "A?1", since "_" is 95.
        const auto code = static_cast<signed char>(upper);
        names.plate.push_back(code < 33 || code > 90 ? '?' : upper);
    }
    return names;
}

void SetPlayerNames() {
    const PlayerNames names = MakePlayerNames(GetAccountName(), GetHostName());
    // The copies below bring no terminator: clearing first ends each text with a zero and leaves
    // nothing of a longer earlier name.
    std::memset(PlayerName, 0, sizeof PlayerName);
    std::memset(PlateName, 0, sizeof PlateName);
    std::memcpy(PlayerName, names.player.data(), names.player.size());
    std::memcpy(PlateName, names.plate.data(), names.plate.size());
}

}  // namespace bm
