#pragma once
// The UI texts of the front end's text database that the race and the pages show, in the
// three languages of the language rows (2 German, 3 English, 4 French).

#include <cstdint>

namespace bm::test {
class DsWriter;
}

namespace bm::datapack {

inline constexpr int32_t kPackLanguages[3] = {2, 3, 4};

void AddUiTexts(test::DsWriter& ds);
// The texts of the settings pages (settings_texts.cpp).
void AddSettingsTexts(test::DsWriter& ds);

}  // namespace bm::datapack
