// The front-end database (".ds"): read from memory, then every text of the
// database resolved (references, placeholders) within its budget.

#include "platform/text/text_database.h"
#include "tests/fuzz/fuzz_target.h"
#include "tests/support/ds_writer.h"

namespace bm::fuzz {

void FuzzOne(std::span<const uint8_t> data) {
    FrontEndTextDatabase db;
    if (!db.Read(data)) return;
    // Resolve what was read: the reference walk is where a damaged file
    // could loop or read past a table.
    for (const auto& [id, table] : db.tables()) {
        for (int32_t row = -1; row < 8; ++row) {
            for (int32_t column = 0; column < 6; ++column) {
                const std::string text = db.ResolveText(id, row, column);
                (void)db.ExpandText(text);
            }
        }
    }
}

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    test::DsWriter ds;
    ds.DefaultRef(0, 2, 1).HeaderFlag(7);
    test::DsTable& texts = ds.Table(0, "Texte").Columns({"Id", "Deutsch", "Id", ""}).Flag(3);
    texts.Row(2).RowText(0, "de").Text("Hallo [0:3:0]").Text("").Int(-7).Float(2.26f);
    texts.Row(3).Text("Hello [23:1:3] [4]").Int(12);
    test::DsTable& cars = ds.Table(23, "Autos");
    cars.Row(1).Int(1).Int(2).Raw(7, 0x12345678).Text("Kombi [23:1:0]");
    ds.Table(50);
    return {ds.Build()};
}

}  // namespace bm::fuzz
