// Automatic graph ranges: the data's extent widened to whole-number ends at the data's
// own decimal scale, with a span of four whole steps.
#pragma once

// Sets Program.XMin, XMax, YMin, YMax from DataX, DataY and PointCount (at least 2).
void AutoScale();
