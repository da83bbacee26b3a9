#pragma once

// Version of the stock logic library's on-disk expectations (bumped when its tables change).
inline constexpr int StockModuleVersion = 1;
