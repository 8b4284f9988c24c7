# Cross build for arm64 Linux with Debian's g++-aarch64-linux-gnu. Test
# programs run under qemu-user, called directly (no binfmt registration is
# needed), with Debian's arm64 runtime as their root for libraries.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(QUOVALEN_QEMU_AARCH64 NAMES qemu-aarch64-static qemu-aarch64)
if(QUOVALEN_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QUOVALEN_QEMU_AARCH64} -L /usr/aarch64-linux-gnu)
endif()
# The package: quovalen links the C++ runtime in and needs only the C library
# (GLIBC_2.34 is the newest symbol version it uses); qvltool and qvldoor also
# need the C++ run-time (GCC 12's for qvldoor; GCC_3.3.1 of the unwinder).
# The package test checks them against the binaries' symbol versions.
set(QUOVALEN_DEB_ARCHITECTURE arm64)
set(QUOVALEN_DEB_DEPENDS "libc6 (>= 2.34)")
set(QUOVALEN_DEB_CXX_DEPENDS "libstdc++6 (>= 12), libgcc-s1 (>= 3.3.1)")
