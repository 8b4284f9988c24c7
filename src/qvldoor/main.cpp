// qvldoor: the pledge door (its program is entry.cpp's QvldoorMain).
#include "qvldoor/entry.h"

int main(int argc, char** argv) { return QvldoorMain(argc, argv); }
