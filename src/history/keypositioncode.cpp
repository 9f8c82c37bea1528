/*
 * Looks up a row table, then a column in it; entries follow the keys from left to right, not
 * numeric order.
 */
#include "history/keypositioncode.h"

#include <array>
#include <span>

namespace {

// ANSI positions: 1...0 - =; Q...P [ ] \; A...L ; '; Z...M , . /
constexpr std::array numberRow{18, 19, 20, 21, 23, 22, 26, 28, 25, 29, 27, 24};
constexpr std::array topRow{12, 13, 14, 15, 17, 16, 32, 34, 31, 35, 33, 30, 42};
constexpr std::array homeRow{0, 1, 2, 3, 5, 4, 38, 40, 37, 41, 39};
constexpr std::array bottomRow{6, 7, 8, 9, 11, 45, 46, 43, 47, 44};

} // namespace

std::optional<int> keyPositionCode(int row, int column)
{
    std::span<const int> codes;
    switch (row) {
    case 0: codes = numberRow; break;
    case 1: codes = topRow; break;
    case 2: codes = homeRow; break;
    case 3: codes = bottomRow; break;
    default: return std::nullopt;
    }
    // Rows differ in length, so the bound is the chosen row's: column 12 gives 42 in row 1 but
    // nothing in row 0.
    if (column < 0 || size_t(column) >= codes.size())
        return std::nullopt;
    return codes[size_t(column)];
}
