// Owns one file descriptor and closes it when it goes away. Closing keeps
// errno as it was, so a caller can close on an error path and still report
// the error of the call that failed.
#pragma once

namespace android {

class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : mFd(fd) {}
    ~UniqueFd() { reset(); }

    UniqueFd(UniqueFd&& other) noexcept : mFd(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return mFd; }
    bool valid() const { return mFd >= 0; }

    // Gives up ownership and returns the descriptor.
    int release();
    // Closes the descriptor held (if any) and takes fd instead.
    void reset(int fd = -1);

private:
    int mFd = -1;
};

}  // namespace android
