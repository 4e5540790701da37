#include "Counted.h"

#include <stdlib.h>

namespace nbbench {

int64_t countedRounds() {
    static const int64_t rounds = [] {
        const char* text = getenv("NBFUNC_BENCH_ITERATIONS");
        if (text == nullptr) return int64_t{0};
        char* end = nullptr;
        const long long value = strtoll(text, &end, 10);
        return end != text && *end == '\0' && value > 0 ? static_cast<int64_t>(value) : int64_t{0};
    }();
    return rounds;
}

const char* profileFolder() {
    static const char* const folder = [] {
        const char* text = getenv("NBFUNC_BENCH_PROFILES");
        return text != nullptr ? text : "";
    }();
    return folder;
}

}  // namespace nbbench
