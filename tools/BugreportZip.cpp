#include "BugreportZip.h"

#include <string.h>
#include <unistd.h>

// The workstation build links libzip and says so with NBHOST_HAVE_LIBZIP.
#if defined(NBHOST_HAVE_LIBZIP)
#include <zip.h>
#endif

namespace nbhost {

namespace {

constexpr size_t kMaxEntryName = 4096;

bool endsWith(const std::string& text, const char* tail) {
    const size_t n = strlen(tail);
    return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

}  // namespace

bool BugreportZip::isZip(const char* start, size_t size) {
    return size >= 4 && memcmp(start, "PK\x03\x04", 4) == 0;
}

#if defined(NBHOST_HAVE_LIBZIP)

std::unique_ptr<BugreportZip> BugreportZip::open(int fd, const std::string& name,
                                                 std::string& problem) {
    int error = 0;
    zip_t* archive = zip_fdopen(fd, ZIP_RDONLY, &error);
    if (archive == nullptr) {
        close(fd);
        zip_error_t why;
        zip_error_init_with_code(&why, error);
        problem = "cannot read " + name + " as a zip: " + zip_error_strerror(&why);
        zip_error_fini(&why);
        return nullptr;
    }
    std::unique_ptr<BugreportZip> zip(new BugreportZip());
    zip->mArchive = archive;

    // The main text: named in main_entry.txt, else the largest
    // bugreport*.txt at the top.
    const zip_int64_t pointer = zip_name_locate(archive, "main_entry.txt", 0);
    if (pointer >= 0) {
        zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(pointer), 0);
        if (file != nullptr) {
            char text[kMaxEntryName];
            const zip_int64_t got = zip_fread(file, text, sizeof(text) - 1);
            zip_fclose(file);
            if (got > 0) {
                std::string named(text, static_cast<size_t>(got));
                while (!named.empty() && (named.back() == '\n' || named.back() == '\r'))
                    named.pop_back();
                if (zip_name_locate(archive, named.c_str(), 0) >= 0) zip->mEntry = named;
            }
        }
    }
    if (zip->mEntry.empty()) {
        zip_uint64_t largest = 0;
        const zip_int64_t entries = zip_get_num_entries(archive, 0);
        for (zip_int64_t i = 0; i < entries; ++i) {
            zip_stat_t stat;
            if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat) != 0 ||
                !(stat.valid & ZIP_STAT_NAME) || !(stat.valid & ZIP_STAT_SIZE))
                continue;
            const std::string entry = stat.name;
            if (entry.rfind("bugreport", 0) != 0 || !endsWith(entry, ".txt") ||
                entry.find('/') != std::string::npos)
                continue;
            if (zip->mEntry.empty() || stat.size > largest) {
                zip->mEntry = entry;
                largest = stat.size;
            }
        }
    }
    if (zip->mEntry.empty()) {
        problem = "cannot read " + name +
                  ": the zip holds no bugreport text (no main_entry.txt, no bugreport*.txt)";
        return nullptr;
    }
    zip->mFile = zip_fopen(archive, zip->mEntry.c_str(), 0);
    if (zip->mFile == nullptr) {
        problem = "cannot read " + zip->mEntry + " in " + name + ": " +
                  zip_error_strerror(zip_get_error(archive));
        return nullptr;
    }
    return zip;
}

BugreportZip::~BugreportZip() {
    if (mFile) zip_fclose(static_cast<zip_file_t*>(mFile));
    if (mArchive) zip_discard(static_cast<zip_t*>(mArchive));
}

ssize_t BugreportZip::read(char* buffer, size_t size) {
    const zip_int64_t got = zip_fread(static_cast<zip_file_t*>(mFile), buffer, size);
    if (got < 0) {
        mProblem = zip_error_strerror(zip_file_get_error(static_cast<zip_file_t*>(mFile)));
        return -1;
    }
    return static_cast<ssize_t>(got);
}

#else

std::unique_ptr<BugreportZip> BugreportZip::open(int fd, const std::string& name,
                                                 std::string& problem) {
    close(fd);
    problem = "cannot read " + name +
              ": it is a zip, and this build reads none (unzip its bugreport*.txt first)";
    return nullptr;
}

BugreportZip::~BugreportZip() = default;

ssize_t BugreportZip::read(char*, size_t) { return -1; }

#endif

}  // namespace nbhost
