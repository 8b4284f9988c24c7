// quovalen: writes the pledge drive's two bulletins from QVL.CTL and QVL.DAT.
#include "quovalen/entry.h"

int main(int argc, char** argv) { return QuovalenMain(argc, argv); }
