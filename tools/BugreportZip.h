// A bugreport as "adb bugreport" writes it: a zip whose main text (named in
// its "main_entry.txt", else its largest "bugreport*.txt") holds the log
// and the dumps. The text is read as it is inflated, never whole, so that
// a large bugreport costs a buffer, not its size.
//
// Builds without libzip (the device's) read no zip file and say so.
#pragma once

#include <stddef.h>
#include <sys/types.h>

#include <memory>
#include <string>

namespace nbhost {

class BugreportZip {
public:
    // Whether the first bytes of a file are a zip's.
    static bool isZip(const char* start, size_t size);

    // Opens the zip at fd (taken over, also on failure) and its main text;
    // nullptr with the reason in problem.
    static std::unique_ptr<BugreportZip> open(int fd, const std::string& name,
                                              std::string& problem);
    ~BugreportZip();
    BugreportZip(const BugreportZip&) = delete;
    BugreportZip& operator=(const BugreportZip&) = delete;

    // The next bytes of the main text: their count, 0 at its end, -1 on an
    // error (problem() says which).
    ssize_t read(char* buffer, size_t size);

    const std::string& entry() const { return mEntry; }
    const std::string& problem() const { return mProblem; }

private:
    BugreportZip() = default;

    void* mArchive = nullptr;  // zip_t
    void* mFile = nullptr;     // zip_file_t
    std::string mEntry;
    std::string mProblem;
};

}  // namespace nbhost
