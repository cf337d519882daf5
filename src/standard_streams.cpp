// The programs' standard streams: the one place where Windows differs from the other systems.
#include "standard_streams.h"

#include <cstdio>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace q47 {

namespace {

#ifdef _WIN32
constexpr const char* NULL_DEVICE = "NUL";
int errorStream() { return _fileno(stderr); }
int duplicate(int fd) { return _dup(fd); }
int duplicateTo(int fd, int target) { return _dup2(fd, target); }
int openNullDevice() { return _open(NULL_DEVICE, _O_WRONLY); }
void closeDescriptor(int fd) { _close(fd); }
#else
constexpr const char* NULL_DEVICE = "/dev/null";
int errorStream() { return STDERR_FILENO; }
int duplicate(int fd) { return dup(fd); }
int duplicateTo(int fd, int target) { return dup2(fd, target); }
int openNullDevice() { return open(NULL_DEVICE, O_WRONLY | O_CLOEXEC); }
void closeDescriptor(int fd) { close(fd); }
#endif

}  // namespace

MutedStandardError::MutedStandardError()
{
    // What the program wrote before must still reach the real stream.
    std::fflush(stderr);
    const int stream = errorStream();
    const int nullDevice = openNullDevice();
    if (nullDevice < 0) return;
    saved_ = duplicate(stream);
    if (saved_ >= 0 && duplicateTo(nullDevice, stream) < 0) {
        closeDescriptor(saved_);
        saved_ = -1;
    }
    closeDescriptor(nullDevice);
}

MutedStandardError::~MutedStandardError()
{
    if (saved_ < 0) return;
    // A library's line still in the buffer goes to the null device, not after the restore.
    std::fflush(stderr);
    duplicateTo(saved_, errorStream());
    closeDescriptor(saved_);
}

}  // namespace q47
