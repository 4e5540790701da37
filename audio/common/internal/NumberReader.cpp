#include "audio/common/internal/NumberReader.h"

#include <ctype.h>
#include <stdlib.h>
#include <string.h>

#include <string>

namespace android {

bool readInt32(const char* text, int32_t* value) {
    if (text == nullptr) return false;
    const char* stop = nullptr;
    return readInt32At(text, value, &stop);
}

namespace {

bool sameLetter(unsigned char c, char lower) { return tolower(c) == lower; }

// Whether text starts with word, letters in any case.
bool startsWithWord(const unsigned char* text, const char* word) {
    for (; *word != '\0'; ++text, ++word) {
        if (!sameLetter(*text, *word)) return false;
    }
    return true;
}

// How many bytes of p (which starts after the white space) scanf's "%f"
// gathers before it hands them to strtof, or 0 when it fails while
// gathering. It reads one byte at a time and never steps back more than the
// byte it stopped at, so a word it has started ("nan", "infinity") must be
// complete, and it takes the longest run that can still belong to a number
// of the form it has started.
size_t scannedLength(const unsigned char* p) {
    size_t i = 0;
    const bool sign = p[0] == '+' || p[0] == '-';
    if (sign) ++i;
    if (sameLetter(p[i], 'n')) return startsWithWord(p + i, "nan") ? i + 3 : 0;
    if (sameLetter(p[i], 'i')) {
        if (!startsWithWord(p + i, "inf")) return 0;
        if (!sameLetter(p[i + 3], 'i')) return i + 3;
        return startsWithWord(p + i, "infinity") ? i + 8 : 0;
    }

    bool hex = false;
    if (p[i] == '0' && sameLetter(p[i + 1], 'x')) {
        hex = true;
        i += 2;
    }
    const char exponent = hex ? 'p' : 'e';
    bool gotDigit = false, gotDot = false, gotExponent = false;
    for (;; ++i) {
        const unsigned char c = p[i];
        if (isdigit(c) || (hex && !gotExponent && isxdigit(c))) {
            gotDigit = true;
        } else if (gotExponent && sameLetter(p[i - 1], exponent) && (c == '+' || c == '-')) {
            // the exponent's sign, right after its letter
        } else if (gotDigit && !gotExponent && sameLetter(c, exponent)) {
            gotExponent = gotDot = true;
        } else if (!gotDot && c == '.') {
            gotDot = true;
        } else {
            break;
        }
    }
    // Nothing past the sign, or nothing past "0x": no number.
    if (i == (sign ? 1u : 0u) || (hex && i == (sign ? 3u : 2u))) return 0;
    return i;
}

}  // namespace

bool readFloat(const char* text, float* value) {
    if (text == nullptr) return false;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (isspace(*p)) ++p;
    const size_t length = scannedLength(p);
    if (length == 0) return false;

    // strtof converts the gathered bytes; it may take fewer of them ("1e+"
    // gives 1), and none makes the conversion fail ("." or "-."). It is
    // given the gathered bytes alone only where it would read further in
    // the whole text (after "nan": "nan(1)").
    const char* start = reinterpret_cast<const char*>(p);
    char* end = nullptr;
    float number = strtof(start, &end);
    if (static_cast<size_t>(end - start) > length) {
        const std::string gathered(start, length);
        number = strtof(gathered.c_str(), &end);
        if (end == gathered.c_str()) return false;
    } else if (end == start) {
        return false;
    }
    *value = number;
    return true;
}

int32_t readInt32Or0(const char* text) {
    int32_t value = 0;
    return readInt32(text, &value) ? value : 0;
}

}  // namespace android
