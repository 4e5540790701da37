// Built only by the test nbfunc_internal_headers_hidden, which passes when
// this fails to compile for want of the internal header: a program linking
// libnbfunc.so sees the public headers and no internal/ folder.
#include "audio/policy/AudioPolicyManagerUtil.h"
#include "internal/UniqueFd.h"

int main() { return 0; }
