# Builds for the Debian architecture DEB_HOST_ARCH (arm64, armhf, i386…) on another, with
# Debian's cross compiler for it and that architecture's Qt on a multiarch system (beside the
# machine's own Qt tools, which moc and rcc come from). .ci/cross hands it to every configure,
# as CMAKE_TOOLCHAIN_FILE.
foreach(variable GNU_TYPE GNU_CPU MULTIARCH)
    execute_process(COMMAND dpkg-architecture -a $ENV{DEB_HOST_ARCH} -q DEB_HOST_${variable}
        OUTPUT_VARIABLE host_${variable} OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET COMMAND_ERROR_IS_FATAL ANY)
endforeach()
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${host_GNU_CPU})
set(CMAKE_C_COMPILER ${host_GNU_TYPE}-gcc)
set(CMAKE_CXX_COMPILER ${host_GNU_TYPE}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${host_MULTIARCH})
set(QT_HOST_PATH /usr)
# pkg-config finds that architecture's libraries, not the machine's.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${host_MULTIARCH}/pkgconfig:/usr/share/pkgconfig)
# Where the machine's CPU does not run that architecture's programs, ctest runs them under
# qemu-user (.ci/cross).
if(DEFINED ENV{CLIMA_EMULATOR})
    set(CMAKE_CROSSCOMPILING_EMULATOR $ENV{CLIMA_EMULATOR})
endif()
