# Cross build for 64-bit ARM Linux (a Raspberry Pi-class stage box) with Debian's
# crossbuild-essential-arm64 and the :arm64 libraries of multiarch (/usr/lib/aarch64-linux-gnu).
# Programs run under qemu-user-static, with the arm64 loader and libraries of this machine's multiarch.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

# Headers are shared between the architectures (/usr/include); libraries and CMake packages come
# from the arm64 directories only, and pkg-config looks only there, so the desktop program (no
# arm64 WebKitGTK installed) is left out instead of linking the machine's own.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
# The multiarch loader (/lib/ld-linux-aarch64.so.1 from libc6:arm64), which matches the libc.so.6
# the programs load; the cross toolchain's loader may be another build of it.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static)

# dpkg-shlibdeps and the package's architecture follow the target, not this machine.
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
