// quovalen's program: what its main does, callable by a test build that puts
// its own host operations in place first.
#pragma once

// --help and --version alone answered, else the run: 0 when both bulletins
// are written, else the DOS error number of the failed file operation, its
// report ("Runtime error NNN at SSSS:OOOO." CR LF) written on standard output.
int QuovalenMain(int argc, char** argv);
