#include "ProfileFile.h"

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "dualinstance/WhiteList.h"

namespace dualtest {

ProfileFile::ProfileFile(const std::string& text) {
    std::string path = (std::filesystem::temp_directory_path() / "nbfunc-profile-XXXXXX").string();
    int fd = mkstemp(&path[0]);
    if (fd < 0) {
        ADD_FAILURE() << "mkstemp failed";
        return;
    }
    FILE* out = fdopen(fd, "w");
    if (out == nullptr) {
        close(fd);
        unlink(path.c_str());
        ADD_FAILURE() << "fdopen failed";
        return;
    }
    if (fwrite(text.data(), 1, text.size(), out) != text.size())
        ADD_FAILURE() << "writing the profile failed";
    fclose(out);

    FILE* in = fopen(path.c_str(), "re");
    unlink(path.c_str());
    if (in == nullptr) {
        ADD_FAILURE() << "reopening the profile failed";
        return;
    }
    mTable = CloneProfileTable::load(
        in, [this](const CloneProfileReader::Line& line) { mLines.push_back(line); });
    fclose(in);
}

ProfileFile::~ProfileFile() {
    if (mInstalled) WhiteList().destroyWhiteList();
}

std::vector<Item> ProfileFile::items() const {
    std::vector<Item> items;
    const CloneProfile loaded = profile();
    for (int i = 0; i < loaded.size(); ++i)
        items.push_back({loaded.item(i).key, loaded.item(i).value});
    return items;
}

void ProfileFile::install() {
    WhiteList().destroyWhiteList();
    mTable.release(WHITELIST, WHITELIST_LEN);
    mInstalled = true;
}

}  // namespace dualtest
