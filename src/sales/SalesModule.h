#pragma once

// Version of the sales logic library's on-disk expectations (bumped when its tables change).
inline constexpr int SalesModuleVersion = 1;
