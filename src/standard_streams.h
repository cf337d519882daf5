// The programs' standard streams: the one place where Windows differs from the other systems.
#pragma once

namespace q47 {

// Makes standard output carry bytes unchanged. On Windows it would otherwise write each line break as
// CR LF, and a map printed there would not read back; elsewhere it already does, and this does nothing.
void useBinaryStandardOutput();

}  // namespace q47
