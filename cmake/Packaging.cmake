# Install rules for the converter and its manual page, and the Debian packages
# that cpack builds from those same rules: quadwise (the programs), and where
# the library is built, libquadwise1 (the shared library) and libquadwise-dev
# (header, static library, CMake and pkg-config files), from the components
# "programs", "library" and "development".
include(GNUInstallDirs)
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME programs)

install(TARGETS Quadwise RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
set(QUADWISE_MAN_PAGES Quadwise)
if(QUADWISE_BATCH)
    install(TARGETS quadwise-batch RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    list(APPEND QUADWISE_MAN_PAGES quadwise-batch)
endif()

# The maintainer named in the package and its changelog, as "Name <address>";
# set it with -DQUADWISE_MAINTAINER="Your Name <you@example.net>" when you
# publish a package of your own.
set(QUADWISE_MAINTAINER "Quadwise maintainers <quadwise@example.org>"
    CACHE STRING "Maintainer of the Debian package, as Name <address>")

# Debian ships manual pages and changelogs gzip-compressed; gzip -n leaves the
# name and time out of the header, so the same page always gives the same bytes.
find_program(QUADWISE_GZIP gzip REQUIRED)
set(QUADWISE_GENERATED ${CMAKE_CURRENT_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${QUADWISE_GENERATED} ${CMAKE_CURRENT_BINARY_DIR}/man)
function(quadwise_gzip source compressed)
    add_custom_command(OUTPUT ${compressed}
                       COMMAND ${QUADWISE_GZIP} -9nc ${source} > ${compressed}
                       DEPENDS ${source}
                       COMMENT "Compressing ${compressed}")
endfunction()

set(QUADWISE_COMPRESSED)
foreach(page ${QUADWISE_MAN_PAGES})
    set(compressed ${CMAKE_CURRENT_BINARY_DIR}/man/${page}.1.gz)
    quadwise_gzip(${CMAKE_CURRENT_SOURCE_DIR}/man/${page}.1 ${compressed})
    install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    list(APPEND QUADWISE_COMPRESSED ${compressed})
endforeach()

# The copyright file in Debian's machine-readable format, its licence text
# taken from LICENSE, and the changelog of a native package.
file(READ ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE licenseText)
string(REGEX REPLACE "^.*\n(Permission is hereby granted)" "\\1" licenseText "${licenseText}")
string(REGEX REPLACE "\n\n" "\n.\n" licenseText "${licenseText}")
string(REGEX REPLACE "\n$" "" licenseText "${licenseText}")
# Each line indented by one space, an empty line as " .".
string(REPLACE "\n" "\n " QUADWISE_LICENSE_BODY " ${licenseText}")
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/packaging/copyright.in ${QUADWISE_GENERATED}/copyright
               @ONLY)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog.in ${QUADWISE_GENERATED}/changelog
               @ONLY)
quadwise_gzip(${QUADWISE_GENERATED}/changelog ${QUADWISE_GENERATED}/changelog.gz)
list(APPEND QUADWISE_COMPRESSED ${QUADWISE_GENERATED}/changelog.gz)
add_custom_target(quadwise_compressed ALL DEPENDS ${QUADWISE_COMPRESSED})
install(FILES ${QUADWISE_GENERATED}/copyright ${QUADWISE_GENERATED}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/quadwise COMPONENT programs)
# Every package carries its own copyright and changelog.
if(TARGET quadwise_shared)
    install(FILES ${QUADWISE_GENERATED}/copyright ${QUADWISE_GENERATED}/changelog.gz
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/libquadwise1 COMPONENT library)
    install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/packaging/libquadwise1/lintian-overrides
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME libquadwise1
            COMPONENT library)
    install(FILES ${QUADWISE_GENERATED}/copyright ${QUADWISE_GENERATED}/changelog.gz
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/libquadwise-dev COMPONENT development)
endif()

if(QUADWISE_TESTS)
    string(REPLACE ";" "|" QUADWISE_PAGE_LIST "${QUADWISE_MAN_PAGES}")
    # Installs into a scratch prefix under the build tree and runs what landed
    # there; the manual page check renders both the source and the installed page.
    set(QUADWISE_INSTALL_CHECK_ARGS
        -DBUILD_DIR=${CMAKE_CURRENT_BINARY_DIR}
        -DSOURCE_DIR=${CMAKE_CURRENT_SOURCE_DIR}
        -DPREFIX=${CMAKE_CURRENT_BINARY_DIR}/install-check
        -DBIN_DIR=${CMAKE_INSTALL_BINDIR}
        -DMAN_DIR=${CMAKE_INSTALL_MANDIR}
        "-DPAGES=${QUADWISE_PAGE_LIST}"
        -DCONFIG=$<CONFIG>)
    add_test(NAME InstallAndRun
             COMMAND ${CMAKE_COMMAND} ${QUADWISE_INSTALL_CHECK_ARGS} -DCHECK=install
                     -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/InstallCheck.cmake)
    add_test(NAME ManPageRenders
             COMMAND ${CMAKE_COMMAND} ${QUADWISE_INSTALL_CHECK_ARGS} -DCHECK=manpage
                     -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/InstallCheck.cmake)
    set_tests_properties(InstallAndRun PROPERTIES FIXTURES_SETUP QuadwiseInstalled)
    if(QUADWISE_BATCH AND NOT QUADWISE_SANITIZE)
        # The library's example, built against what was installed (a plain
        # compiler's program cannot link a library built with the sanitizers).
        add_test(NAME LibraryExampleBuildsAgainstTheInstall
                 COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tools/build-library-example.sh
                         ${CMAKE_CURRENT_BINARY_DIR}/install-check $<TARGET_FILE:quadwise-batch>)
        set_tests_properties(LibraryExampleBuildsAgainstTheInstall PROPERTIES
                             FIXTURES_REQUIRED QuadwiseInstalled TIMEOUT 300)
    endif()
    set_tests_properties(ManPageRenders PROPERTIES FIXTURES_REQUIRED QuadwiseInstalled
                         SKIP_REGULAR_EXPRESSION "QUADWISE_SKIP:")
endif()

set(CPACK_PACKAGE_NAME quadwise)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quadwise developers")
set(CPACK_PACKAGE_CONTACT "${QUADWISE_MAINTAINER}")
# Each package's description begins with its own summary line, so no summary
# common to all is set.
set(CPACK_PACKAGE_DESCRIPTION
    "convert Imagine TDDD objects into LightWave LWOB objects
Quadwise reads one Imagine IFF TDDD object file and writes its root
object as a LightWave IFF LWOB object file. On the way it repairs the
triangle mesh: it reports whether the object is a closed volume, an open
surface or ambiguous, gives every connected part a consistent winding,
turns parts so that their faces point outward, and joins coplanar pairs
of triangles into quads. quadwise-batch converts whole libraries of
objects at once and writes a report with pictures of every object.")
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The dependencies of the binaries (libc, libstdc++, libpng, tinygltf, ...) come
# from dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_DEBIAN_PROGRAMS_PACKAGE_NAME quadwise)
set(CPACK_DEBIAN_PROGRAMS_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
# The report's 3D view draws with the packaged three.js; quadwise-batch
# decodes brush pictures with FFmpeg, and without it a painted object
# converts in its colours and the report names the picture.
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_DEPENDS "libjs-three")
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_RECOMMENDS "ffmpeg")
set(CPACK_COMPONENTS_ALL programs)

if(TARGET quadwise_shared)
    list(APPEND CPACK_COMPONENTS_ALL library development)
    set(libraryText
        "libquadwise reads Imagine IFF TDDD object files whole, from a path or
from memory, repairs their meshes (topology, consistent winding, outward
parts, coplanar triangles joined into quads) and writes them as LightWave
LWOB and LWO2, binary glTF 2.0 or Wavefront OBJ, to memory or to files.
Results are plain data and failures typed values; nothing is printed.")
    set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME libquadwise1)
    set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
    set(CPACK_DEBIAN_LIBRARY_DESCRIPTION
        "library converting Imagine TDDD objects to LightWave, glTF and OBJ\n${libraryText}\n.\nThis package holds the shared library.")
    set(CPACK_DEBIAN_LIBRARY_PACKAGE_RECOMMENDS "ffmpeg")
    # The shlibs file that packages built on the library depend through.
    set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
    set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
    # The dynamic linker's cache is renewed by dpkg's ldconfig trigger;
    # scripts of our own keep cpack from calling ldconfig in them.
    set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA
        ${CMAKE_CURRENT_SOURCE_DIR}/packaging/libquadwise1/triggers
        ${CMAKE_CURRENT_SOURCE_DIR}/packaging/libquadwise1/postinst
        ${CMAKE_CURRENT_SOURCE_DIR}/packaging/libquadwise1/postrm)
    set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_STRICT_PERMISSION ON)
    set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libquadwise-dev)
    set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
    set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
        "library converting Imagine TDDD objects - development files\n${libraryText}\n.\nThis package holds the header, the static library and the files that\nfind_package(Quadwise) and pkg-config read.")
    # The static library needs libpng and tinygltf at link time.
    set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS
        "libquadwise1 (= ${PROJECT_VERSION}), libpng-dev, libtinygltf-dev")
    set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SHLIBDEPS OFF)
endif()
include(CPack)
