#include "formats/xlsx/sheet_cells.h"

#include <gtest/gtest.h>

namespace pvx {
namespace {

TEST(SheetCellsTest, TODO) {}

}  // namespace
}  // namespace pvx
