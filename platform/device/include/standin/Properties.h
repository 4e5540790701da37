// Not part of the platform: lets tests start from an empty property store.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// Removes every property.
void standin_property_reset(void);

#ifdef __cplusplus
}
#endif
