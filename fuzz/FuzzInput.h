// Reads a fuzz input front to back as the fields of a command sequence.
// Integers are little-endian; a field cut short by the end of the input is
// padded with zero bytes, so every read succeeds and the targets need no
// error paths. Texts run to the next zero byte (which is consumed) or to the
// end of the input. fuzz/make_seeds.py writes inputs in the same layout.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string>

namespace nbfuzz {

class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : mData(data), mSize(size) {}

    bool empty() const { return mPos >= mSize; }
    size_t remaining() const { return mSize - mPos; }

    uint8_t u8() {
        uint8_t value = 0;
        read(&value, sizeof(value));
        return value;
    }
    int8_t i8() { return static_cast<int8_t>(u8()); }
    uint32_t u32() {
        uint8_t bytes[4] = {};
        read(bytes, sizeof(bytes));
        return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
               uint32_t{bytes[3]} << 24;
    }
    int32_t i32() { return static_cast<int32_t>(u32()); }
    uint64_t u64() {
        uint64_t low = u32();
        return low | uint64_t{u32()} << 32;
    }
    int64_t i64() { return static_cast<int64_t>(u64()); }
    // Any bit pattern: NaNs, infinities and denormals included.
    float f32() {
        uint32_t bits = u32();
        float value;
        memcpy(&value, &bits, sizeof(value));
        return value;
    }

    // Up to the next zero byte or the end; the zero byte is consumed.
    std::string text() {
        const size_t start = mPos;
        while (mPos < mSize && mData[mPos] != 0) ++mPos;
        std::string result(reinterpret_cast<const char*>(mData + start), mPos - start);
        if (mPos < mSize) ++mPos;
        return result;
    }

    // The next count bytes (fewer at the end of the input).
    std::string bytes(size_t count) {
        if (count > remaining()) count = remaining();
        std::string result(reinterpret_cast<const char*>(mData + mPos), count);
        mPos += count;
        return result;
    }

    // Everything not read yet.
    std::string rest() { return bytes(remaining()); }

private:
    void read(void* out, size_t length) {
        const size_t available = remaining() < length ? remaining() : length;
        memcpy(out, mData + mPos, available);
        mPos += available;
    }

    const uint8_t* mData;
    size_t mSize;
    size_t mPos = 0;
};

}  // namespace nbfuzz
