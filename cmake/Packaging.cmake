# Install rules for the converter and its manual page, and the Debian package
# that cpack builds from those same rules.
include(GNUInstallDirs)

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
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/quadwise)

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
    if(QUADWISE_BATCH)
        # The library's example, built against what was installed.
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
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "convert Imagine TDDD objects into LightWave LWOB objects")
set(CPACK_PACKAGE_DESCRIPTION
    "Quadwise reads one Imagine IFF TDDD object file and writes its root
object as a LightWave IFF LWOB object file. On the way it repairs the
triangle mesh: it reports whether the object is a closed volume, an open
surface or ambiguous, gives every connected part a consistent winding,
turns parts so that their faces point outward, and joins coplanar pairs
of triangles into quads. quadwise-batch converts whole libraries of
objects at once and writes a report with pictures of every object.")
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The dependencies of the binaries (libc, libstdc++, libpng, tinygltf, ...) come
# from dpkg-shlibdeps; the report's 3D view draws with the packaged three.js.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libjs-three")
# quadwise-batch decodes brush pictures with FFmpeg; without it a painted
# object converts in its colours and the report names the picture.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "ffmpeg")
include(CPack)
