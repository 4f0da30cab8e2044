# Included by the install scripts: install_configured(SOURCE FOLDER NAME [PROGRAM]) writes
# SOURCE, its @VARIABLES@ replaced, as FOLDER/NAME below the install's DESTDIR and prefix, and
# records it in the install's manifest. It is written straight there, and nothing into the
# build: a build's folder is its owner's, whoever installs from it.
function(install_configured source folder name)
    set(permissions OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    if(ARGV3 STREQUAL "PROGRAM")
        list(APPEND permissions OWNER_EXECUTE GROUP_EXECUTE WORLD_EXECUTE)
    endif()
    # The manifest names the files without DESTDIR, as CMake's own install does.
    set(file "${CMAKE_INSTALL_PREFIX}/${folder}/${name}")
    message(STATUS "Installing: $ENV{DESTDIR}${file}")
    configure_file("${source}" "$ENV{DESTDIR}${file}" @ONLY FILE_PERMISSIONS ${permissions})
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${file}")
    set(CMAKE_INSTALL_MANIFEST_FILES "${CMAKE_INSTALL_MANIFEST_FILES}" PARENT_SCOPE)
endfunction()
