#include "frontend/data_lists.h"

#include "platform/text/text_database.h"

namespace bm {

int32_t CellToInt(const DbRow& row, int32_t index) {
    const DbCell& cell = row.GetCell(index);
    return cell.IsEmptyCell() ? 0 : cell.GetInt();
}

void SetRowCellInt(DbRow& row, int32_t index, int32_t value) {
    DbCell& cell = row.GetCell(index);
    if (!cell.IsEmptyCell()) cell.SetInt(value);
}

void SetRowCellText(DbRow& row, int32_t index, const char* text) {
    DbCell& cell = row.GetCell(index);
    if (!cell.IsEmptyCell()) cell.SetText(text);
}

}  // namespace bm
