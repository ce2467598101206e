# 32-bit x86 Android through the NDK's own toolchain file. Usage:
#   cmake -S . -B build-android -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/android-x86.cmake \
#         -DANDROID_NDK=/path/to/ndk [-DANDROID_PLATFORM=android-24] -DTERVANE_TESTS=OFF -DTERVANE_TOOLS=OFF
# (ANDROID_NDK may also come from the environment as ANDROID_NDK_HOME.) The
# library then builds with -msse2 -mfpmath=sse for the i686 ABI.
if(NOT ANDROID_NDK)
  set(ANDROID_NDK $ENV{ANDROID_NDK_HOME})
endif()
if(NOT ANDROID_NDK OR NOT EXISTS "${ANDROID_NDK}/build/cmake/android.toolchain.cmake")
  message(FATAL_ERROR "Set ANDROID_NDK (or ANDROID_NDK_HOME) to an Android NDK")
endif()
set(ANDROID_ABI x86 CACHE STRING "")
if(NOT ANDROID_PLATFORM)
  set(ANDROID_PLATFORM android-24 CACHE STRING "")
endif()
include("${ANDROID_NDK}/build/cmake/android.toolchain.cmake")
set(TERVANE_M32 ON CACHE BOOL "Build for 32-bit x86" FORCE)
