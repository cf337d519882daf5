// Maps that several unit tests start from, each built once here.
#pragma once

#include <cstdint>

#include "map.h"

namespace q47test {

// A whole map in which every byte value appears in both layers somewhere.
inline q47::Map everyByteMap()
{
    q47::Map map(q47::MAP_COLS, q47::MAP_ROWS);
    for (int row = 0; row < q47::MAP_ROWS; ++row) {
        for (int column = 0; column < q47::MAP_COLS; ++column) {
            const int n = row * q47::MAP_COLS + column;
            map.at(row, column) = q47::Cell{static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(255 - n / 3)};
        }
    }
    return map;
}

}  // namespace q47test
