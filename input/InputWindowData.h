// The scale and offset of one input window, and the mapping of a point back
// through them into the window's own unscaled coordinates:
//
//   X' = trunc((X - xOffset) / scale),  Y' = trunc((Y - yOffset) / scale)
//
// computed in single precision and truncated toward zero to 32 bits. A
// quotient beyond the int range saturates to its limit, and one that is not
// a number gives 0 (so a scale of 0 sends points to the limits, or to 0 for
// a point on the offset).
//
// Example, scale 2, xOffset 10, yOffset 20:
//   (110, 220) -> (50, 100)
//   (5, 20)    -> (-2, 0)     (-2.5 truncates toward zero)
//
// The host keeps objects alive through sp; getInputWindowData() turns an
// object address the host stored as a long back into a strong reference.
// There is no lock: adjustPoint() must not run concurrently with setValues()
// on the same object.
#pragma once

#include <utils/RefBase.h>
#include <utils/StrongPointer.h>

#include "nbfunc_export.h"

namespace android {

class NBFUNC_EXPORT InputWindowData : public virtual RefBase {
public:
    // Scale 1, offsets 0: a no-op.
    InputWindowData();
    // Hosts call through the vtable: updateInfo must stay its first slot,
    // before the destructor. Returns 1 and changes nothing.
    virtual int updateInfo();
    virtual ~InputWindowData();

    void setValues(float scale, float xOffset, float yOffset);

    // 1 when scale == 1 and both offsets == 0 (exact float comparison, so
    // -0 counts as 0 and NaN never matches), else 0.
    int isNop();

    // Rewrites *x, then *y (read after *x is written, should both point at
    // one int). Returns isNop(): 1 when the point was left as it was, 0 when
    // it was adjusted.
    int adjustPoint(int* x, int* y);

    // A strong reference to the InputWindowData at address (one more strong
    // count on it while the result lives); an empty one for 0. address must
    // be 0 or the address of a live object.
    static sp<InputWindowData> getInputWindowData(long address);

private:
    float scale;
    float xOffset;
    float yOffset;
};

}  // namespace android
