// The size the program is built for: a data file gives at most this many points, and every
// array of points (the Program state's, the solver's scratch) holds that many.
#pragma once

constexpr int MaxPoints = 1001;
