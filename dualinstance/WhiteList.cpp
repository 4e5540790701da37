#define LOG_TAG "NBFunc"

#include "dualinstance/WhiteList.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>

#include <log/log.h>

#include "dualinstance/internal/CloneProfileReader.h"
#include "dualinstance/internal/WhiteListLoad.h"

WhiteListItem** WHITELIST = nullptr;
int WHITELIST_LEN = 0;

namespace {

struct FileCloser {
    void operator()(FILE* file) const { fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

}  // namespace

void WhiteList::initWhiteList() {
    destroyWhiteList();
    File file(fopen(kCloneProfilePath, "re"));
    if (!file) {
        ALOGE("clone profile not exist");
        return;
    }
    loadWhiteList(file.get());
    // A profile that could not be read to its end is unreadable: part of it
    // could clone some of a package's folders and not the others.
    if (ferror(file.get())) {
        destroyWhiteList();
        ALOGE("clone profile not exist");
    }
}

void WhiteList::destroyWhiteList() {
    if (WHITELIST == nullptr) return;
    for (int i = 0; i < WHITELIST_LEN; ++i) {
        free(WHITELIST[i]->key);
        free(WHITELIST[i]->value);
        free(WHITELIST[i]);
    }
    free(WHITELIST);
    WHITELIST = nullptr;
    WHITELIST_LEN = 0;
}

void trim(char* text) { CloneProfileReader::trim(text); }

int isVelomirAllowItem(char* key, char* value, char* extra) {
    if (key == nullptr || (value == nullptr && extra == nullptr)) return 0;
    if (value == nullptr || WHITELIST == nullptr) return 0;
    for (int i = 0; i < WHITELIST_LEN; ++i) {
        if (strcmp(WHITELIST[i]->key, key) == 0 && strcmp(WHITELIST[i]->value, value) == 0)
            return 1;
    }
    return 0;
}

int getAllVelomirAllowItems(char* key, android::Vector<char*>& values) {
    if (key == nullptr) return 0;
    if (WHITELIST != nullptr) {
        for (int i = 0; i < WHITELIST_LEN; ++i) {
            if (strcmp(WHITELIST[i]->key, key) == 0) values.add(WHITELIST[i]->value);
        }
    }
    return values.isEmpty() ? 0 : 1;
}

char* getCompanyFromPackage(char* packageName) {
    // strtok_r cuts the text exactly as strtok does, without strtok's
    // process-wide cursor. (A null text would make strtok_r continue from
    // the cursor, so it is answered here.)
    if (packageName == nullptr) return nullptr;
    char* cursor = nullptr;
    char* first = strtok_r(packageName, ".", &cursor);
    if (first == nullptr || strcmp(first, "com") != 0) return nullptr;
    return strtok_r(nullptr, ".", &cursor);
}
