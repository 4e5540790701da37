// System properties: process-wide key/value texts.
//
// property_get copies the value of key (or default_value when the key is
// unset and a default is given, else the empty text) into value, which has
// room for PROPERTY_VALUE_MAX bytes, and returns its length.
//
// This stand-in keeps the properties in memory, inside the process;
// property_set writes them there.
#pragma once

#define PROPERTY_KEY_MAX 32
#define PROPERTY_VALUE_MAX 92

#ifdef __cplusplus
extern "C" {
#endif

int property_get(const char* key, char* value, const char* default_value);
int property_set(const char* key, const char* value);

#ifdef __cplusplus
}
#endif
