// Every UI text that the race can show is in the data pack's text database,
// in each of the three languages: none shows the empty cell's ">>LEER<<".

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "control/race_texts.h"
#include "platform/text/text_database.h"
#include "tests/support/shared_data_pack.h"
#include "tests/support/temp_dir.h"

namespace bm {
namespace {

TEST(RaceTexts, EveryTextTheRaceShowsIsInThePackInTheThreeLanguages) {
    test::TempDir dir;
    ASSERT_TRUE(test::CopyDataPack(dir.path()));
    test::ScopedCurrentDir current(dir.path());
    FrontEndTextDatabase db;
    ASSERT_TRUE(db.Load("FrontEnd2\\FrontEnd.ds"));
    ASSERT_GT(RaceUiTextNumbers().size(), 30u);
    for (const int32_t language : {2, 3, 4}) {
        db.SelectLanguage(language);
        for (const int32_t number : RaceUiTextNumbers()) {
            const std::string text = db.GetUiText(number);
            EXPECT_FALSE(text.empty()) << "language " << language << ", text " << number;
            EXPECT_NE(text, ">>LEER<<") << "language " << language << ", text " << number;
        }
    }
}

// The list holds the texts of the set-back's score and of the damage events.
TEST(RaceTexts, TheListHoldsTheScoreAndDamageTexts) {
    const auto numbers = RaceUiTextNumbers();
    for (const int32_t expected : {25, 553, 555, 563, 565, 566, 568, 536, 537, 1173}) {
        bool found = false;
        for (const int32_t n : numbers)
            found = found || n == expected;
        EXPECT_TRUE(found) << expected;
    }
    for (size_t i = 1; i < numbers.size(); ++i)
        EXPECT_LT(numbers[i - 1], numbers[i]);
}

}  // namespace
}  // namespace bm
