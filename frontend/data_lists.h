#pragma once
// The small shared operations that turn the front end's data tables into
// what the pages show. The tables of the text database are transposed: a
// row holds one attribute, cell i of the row that attribute of item i (car i
// of table 23, track i of table 13, location i of table 113); cell 0 is the
// row's heading and never an item.
//
// Thread rule: main thread only.

#include <cstdint>

namespace bm {

class DbRow;

// The integer of a cell: an integer cell as is, a float cell truncated
// toward zero, a text cell read like atoi (an empty text gives 0), any other
// cell 0; a missing cell reads as 0.
int32_t CellToInt(const DbRow& row, int32_t index);
// The cell becomes an integer cell (a text it held is freed); the shared
// empty cell (a missing row or cell) is never written.
void SetRowCellInt(DbRow& row, int32_t index, int32_t value);
// The cell becomes a text cell with a copy of text (null gives the empty
// text); never the shared empty cell.
void SetRowCellText(DbRow& row, int32_t index, const char* text);

}  // namespace bm
