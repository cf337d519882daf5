// The programs' standard streams: the one place where Windows differs from the other systems.
#pragma once

namespace q47 {

// While it lives, standard error goes to the null device; at its end, back to where it went before.
// A library that prints its own line on a failure (libpng: "libpng error: ...") is kept quiet this way,
// so that the program's one "Error: " line is all that a failure shows. If the stream cannot be
// redirected, it is left as it is.
class MutedStandardError {
public:
    MutedStandardError();
    ~MutedStandardError();
    MutedStandardError(const MutedStandardError&) = delete;
    MutedStandardError& operator=(const MutedStandardError&) = delete;
    MutedStandardError(MutedStandardError&&) = delete;
    MutedStandardError& operator=(MutedStandardError&&) = delete;

private:
    int saved_ = -1;  // a duplicate of the stream's file descriptor, -1 when nothing was redirected
};

}  // namespace q47
