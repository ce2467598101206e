# 32-bit x86 Linux with the host's multilib compiler (g++-multilib): the
# build CI uses to test the 32-bit target. Usage:
#   cmake -S . -B build-m32 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/linux-m32.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(TERVANE_M32 ON CACHE BOOL "Build for 32-bit x86" FORCE)
