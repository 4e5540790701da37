#include <string.h>

#include <map>
#include <mutex>
#include <string>

#include <cutils/properties.h>
#include <standin/Properties.h>

namespace {

struct PropertyStore {
    std::mutex lock;
    std::map<std::string, std::string> values;
};

PropertyStore& store() {
    static PropertyStore s;
    return s;
}

}  // namespace

extern "C" int property_get(const char* key, char* value, const char* default_value) {
    if (value == nullptr) return -1;
    std::string found;
    bool have = false;
    if (key != nullptr) {
        PropertyStore& s = store();
        std::lock_guard<std::mutex> guard(s.lock);
        auto it = s.values.find(key);
        if (it != s.values.end()) {
            found = it->second;
            have = true;
        }
    }
    if (!have) {
        if (default_value == nullptr) {
            value[0] = '\0';
            return 0;
        }
        found = default_value;
    }
    size_t n = found.size() < PROPERTY_VALUE_MAX - 1 ? found.size() : PROPERTY_VALUE_MAX - 1;
    memcpy(value, found.data(), n);
    value[n] = '\0';
    return static_cast<int>(n);
}

extern "C" int property_set(const char* key, const char* value) {
    if (key == nullptr || key[0] == '\0') return -1;
    if (value == nullptr) value = "";
    if (strlen(value) >= PROPERTY_VALUE_MAX) return -1;
    PropertyStore& s = store();
    std::lock_guard<std::mutex> guard(s.lock);
    s.values[key] = value;
    return 0;
}

extern "C" void standin_property_reset(void) {
    PropertyStore& s = store();
    std::lock_guard<std::mutex> guard(s.lock);
    s.values.clear();
}
