#define LOG_TAG "NBFunc"

#include "dualinstance/WhiteList.h"

#include <stdio.h>
#include <string.h>

#include <memory>
#include <string>

#include <log/log.h>

#include "dualinstance/internal/CloneProfile.h"
#include "dualinstance/internal/CloneProfileReader.h"
#include "dualinstance/internal/CloneProfileTable.h"

WhiteListItem** WHITELIST = nullptr;
int WHITELIST_LEN = 0;

using android::CloneProfile;
using android::CloneProfileReader;
using android::CloneProfileTable;

namespace {

constexpr const char* kCloneProfilePath = "/system/etc/nimbara_clone";

struct FileCloser {
    void operator()(FILE* file) const { fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// The process-wide table as the look-ups read it.
CloneProfile loadedProfile() { return CloneProfile(WHITELIST, WHITELIST_LEN); }

}  // namespace

void WhiteList::initWhiteList() {
    destroyWhiteList();
    File file(fopen(kCloneProfilePath, "re"));
    if (!file) {
        ALOGE("clone profile not exist");
        return;
    }
    CloneProfileTable table = CloneProfileTable::load(file.get());
    // A profile that could not be read to its end is unreadable: part of it
    // could clone some of a package's folders and not the others.
    if (ferror(file.get())) {
        ALOGE("clone profile not exist");
        return;
    }
    table.release(WHITELIST, WHITELIST_LEN);
}

void WhiteList::destroyWhiteList() {
    CloneProfileTable::destroy(WHITELIST, WHITELIST_LEN);
    WHITELIST = nullptr;
    WHITELIST_LEN = 0;
}

void trim(char* text) { CloneProfileReader::trim(text); }

int isVelomirAllowItem(char* key, char* value, char* extra) {
    if (key == nullptr || (value == nullptr && extra == nullptr)) return 0;
    if (value == nullptr) return 0;
    return loadedProfile().holds(key, value) ? 1 : 0;
}

int getAllVelomirAllowItems(char* key, android::Vector<char*>& values) {
    if (key == nullptr) return 0;
    loadedProfile().collect(key, values);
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
