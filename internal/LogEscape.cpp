#include "internal/LogEscape.h"

namespace android {

bool isControlByte(unsigned char c) { return c < 0x20 || c == 0x7f; }

bool holdsControlByte(std::string_view text) {
    for (char c : text) {
        if (isControlByte(static_cast<unsigned char>(c))) return true;
    }
    return false;
}

std::string escapeForLog(std::string_view text) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (isControlByte(byte) || byte == '\\') {
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xf];
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace android
