#pragma once
// A small career database for tests of the options, data lists and
// savegames: the case, mission, car, track, location, colour, new-game and
// statistics tables of the front end's text database, one entity per column.
//
//   table 18 cases      3 cases, counted, released, day 1, two missions each
//   table 50 missions   six missions
//   table 23 cars       4 cars: ids (row 1), names (3), released (5: 1, 0, 1, 0)
//                       without conditions (6),
//                       class (7: 2, 1, 2, 0), driven (8), make (52), order (58)
//   table 13 tracks     3 tracks: ids, released (6: 1, 0, 1), driven (8)
//   table 113 locations 2 locations: shown (1), released (6: 1, 0)
//   table 30 colours    row 25 the player's colours, row 80 the defaults
//   table 145 new game  row 1: cars to steal (5, -3, "x", 7)
//   table 147 stats     row 1: 22 cells for the statistics

#include <string>

#include "tests/support/ds_writer.h"

namespace bm::test {

inline DsWriter CareerTables() {
    DsWriter ds;
    for (size_t c = 1; c <= 3; ++c) {
        ds.Set(18, 1, c, DsCell::Int(1));
        ds.Set(18, 3, c, DsCell::Int(static_cast<int32_t>(c)));
        ds.Set(18, 4, c, DsCell::Int(1));
        ds.Set(18, 5, c, DsCell::Int(0));
        ds.Set(18, 6, c, DsCell::Int(1));
    }
    for (size_t m = 1; m <= 6; ++m) {
        ds.Set(50, 31, m, DsCell::Int(static_cast<int32_t>((m + 1) / 2)));
        ds.Set(50, 32, m, DsCell::Int(static_cast<int32_t>(m)));
    }
    const int32_t released[] = {1, 0, 1, 0};
    const int32_t carClass[] = {2, 1, 2, 0};
    const int32_t order[] = {2, 1, 1, 1};
    for (size_t c = 1; c <= 4; ++c) {
        ds.Set(23, 1, c, DsCell::Int(static_cast<int32_t>(c)));
        ds.Set(23, 3, c, DsCell::Text("Car " + std::to_string(c)));
        ds.Set(23, 4, c, DsCell::Int(static_cast<int32_t>(10 * c)));
        ds.Set(23, 5, c, DsCell::Int(released[c - 1]));
        ds.Set(23, 6, c, DsCell::Text(""));  // no release condition
        ds.Set(23, 7, c, DsCell::Int(carClass[c - 1]));
        ds.Set(23, 8, c, DsCell::Int(0));
        ds.Set(23, 52, c, DsCell::Text("Make " + std::to_string(c)));
        ds.Set(23, 58, c, DsCell::Int(order[c - 1]));
    }
    for (size_t t = 1; t <= 3; ++t) {
        ds.Set(13, 1, t, DsCell::Int(static_cast<int32_t>(t)));
        ds.Set(13, 6, t, DsCell::Int(t == 2 ? 0 : 1));
        ds.Set(13, 8, t, DsCell::Int(0));
    }
    for (size_t l = 1; l <= 2; ++l) {
        ds.Set(113, 1, l, DsCell::Int(1));
        ds.Set(113, 6, l, DsCell::Int(l == 1 ? 1 : 0));
    }
    for (size_t c = 1; c <= 4; ++c) {
        ds.Set(30, 25, c, DsCell::Text("x"));
        ds.Set(30, 80, c, DsCell::Int(static_cast<int32_t>(c + 4)));
    }
    ds.Set(145, 1, 1, DsCell::Int(5));
    ds.Set(145, 1, 2, DsCell::Int(-3));
    ds.Set(145, 1, 3, DsCell::Text("x"));
    ds.Set(145, 1, 4, DsCell::Int(7));
    for (size_t s = 1; s <= 22; ++s)
        ds.Set(147, 1, s, DsCell::Int(0));
    return ds;
}

}  // namespace bm::test
