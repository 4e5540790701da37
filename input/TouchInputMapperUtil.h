// Touch transcoding for the input reader: one rectangle of a touch panel,
// the transcode rectangle, acts as a complete touch surface for a viewport.
//
// A gesture whose down lands inside the rectangle is latched: every pointer
// of every sample of that gesture, up or cancel included, is mapped
// linearly from the rectangle onto the viewport and clamped to the
// viewport's edges, until the up or cancel ends it (or reset() is called).
// A gesture whose down lands outside stays unmapped to its end, even when
// it later moves inside.
//
// The rectangle is given by origin and size and is closed at its left and
// top edges, open at its right and bottom edges. The viewport is given by
// its four edges; right and bottom are inclusive limits of the output.
//
// Example, viewport (0, 0, 1920, 1080), rectangle (100, 200, 960, 540):
//   down (580, 470)      -> latched, written as (960, 540), result 1
//   move (50, 100)       -> (-100, -200) clamped to (0, 0)
//   move (2000, 900)     -> (3800, 1400) clamped to (1920, 1080)
//   move (1059.5, 739.5) -> (1919, 1079)
//   up anywhere          -> mapped, then the latch clears
//
// The arithmetic is single precision in a fixed order, per axis
//   X' = ((X - transcodeX) * (R - L)) / transcodeWidth + L
// so results are reproducible bit for bit; not-a-number and infinite
// values follow IEEE rules (a NaN result is written unchanged, an infinite
// one is clamped). Only axes X (0) and Y (1) are read or written.
//
// The host owns the object (through sp) and calls it from the input reader
// thread only: there is no lock, and calls must not overlap.
#pragma once

#include <input/Input.h>
#include <utils/RefBase.h>
#include <utils/String8.h>

#include "nbfunc_export.h"

namespace android {

class NBFUNC_EXPORT TouchInputMapperUtil : public virtual RefBase {
public:
    // All edges, the rectangle and the latch 0: an empty rectangle that
    // never latches.
    TouchInputMapperUtil();
    virtual ~TouchInputMapperUtil();

    // Neither of the two setters touches the latch; new values apply from
    // the next mapped sample, also in the middle of a gesture.
    void setViewport(int left, int top, int right, int bottom);
    void setTranscodeRect(int x, int y, int width, int height);

    // Ends the current gesture's mapping at once; the next down is tested
    // afresh.
    void reset();

    // Maps the count pointers of one motion sample in place. action is the
    // whole motion action value: only 0 (down) can latch and only 1 (up) and
    // 3 (cancel) release; any other value (pointer index bits included)
    // does neither. Returns 1 when the coordinates were mapped (also for
    // count 0 while latched), 0 when they were left as they were. A down
    // with count 0 does not latch.
    //
    // Called for every touch sample: it allocates nothing and touches only
    // the two axes of each pointer.
    int transcode(int action, PointerCoords* coords, unsigned int count);

    // Appends "    TranscodeRect: <x>x<y>, <width>x<height>\n".
    void dump(String8& out);

private:
    int viewportLeft;
    int viewportTop;
    int viewportRight;
    int viewportBottom;
    int transcodeX;
    int transcodeY;
    int transcodeWidth;
    int transcodeHeight;
    int transcoding;  // 1 while a gesture that began inside is under way
};

}  // namespace android
