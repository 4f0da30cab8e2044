# Builds for arm64 (aarch64) on another CPU, with Debian's cross compiler and the arm64 Qt of a
# multiarch system (qt6-base-dev:arm64 beside the machine's own Qt tools, which moc and rcc
# come from). .ci/arm64 hands it to every configure, as CMAKE_TOOLCHAIN_FILE.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(QT_HOST_PATH /usr)
# pkg-config finds the arm64 libraries, not the machine's.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
# The tests run under qemu-user, a few times slower than the CPU they are built on.
set(CLIMA_TIME_FACTOR 4 CACHE STRING "Multiplies the tests' time limits, for a slow machine")
