#include "app/player_name.h"

#include <gtest/gtest.h>

#include <cstring>

namespace bm {
namespace {

TEST(PlayerNames, NameAndPlateFromTheAccountTheHostOrTheDefault) {
    struct Case {
        std::string account;
        std::string host;
        std::string player;
        std::string plate;
    };
    const Case cases[] = {
        {"anna maria", "host", "anna maria", "ANNA?MARIA"},
        {"abcdefghijklmnopqrst", "host", "abcdefghijk", "ABCDEFGHIJK"},
        // Every byte of 128 or more becomes "?" on the plate; the name keeps it.
        {"j\xC3\xBCrgen", "host", "j\xC3\xBCrgen", "J??RGEN"},
        {"", "buildhost", "buildhost", "BUILDHOST"},
        {"", "", "MyName", "MYNAME"},
        // A name too long for its 64-byte buffer counts as unavailable.
        {std::string(64, 'x'), "box", "box", "BOX"},
        {std::string(63, 'x'), "box", std::string(11, 'x'), std::string(11, 'X')},
        // Codes 33 to 90 stay: digits, "!" to "@", upper-case letters.
        {"x-1!@[_{~z", "host", "x-1!@[_{~z", "X-1!@????Z"},
    };
    for (const Case& c : cases) {
        const PlayerNames names = MakePlayerNames(c.account, c.host);
        EXPECT_EQ(names.player, c.player) << c.account;
        EXPECT_EQ(names.plate, c.plate) << c.account;
    }
}

TEST(PlayerNames, SetPlayerNamesFillsBothBuffers) {
    SetPlayerNames();
    EXPECT_GT(std::strlen(PlayerName), 0u);
    EXPECT_LE(std::strlen(PlayerName), 11u);
    EXPECT_EQ(std::strlen(PlateName), std::strlen(PlayerName));
    for (const char* p = PlateName; *p != '\0'; ++p) {
        EXPECT_TRUE((*p >= 33 && *p <= 90)) << PlateName;
    }
}

}  // namespace
}  // namespace bm
