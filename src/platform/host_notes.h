// What the program's usage text says of the host it runs on: its devices and
// what ends a run besides a failed file operation. Lines end in "\n".
#pragma once

extern const char kHostNotes[];
