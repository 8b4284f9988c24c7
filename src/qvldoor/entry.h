// qvldoor's program: what its main does, callable by a test build that sets
// its own hooks first.
#pragma once

// The door's whole run (main.cpp): options, the drop file, the connection,
// the visit; the exit code.
int QvldoorMain(int argc, char** argv);
