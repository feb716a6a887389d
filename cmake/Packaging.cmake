# Install rules for the converter and its manual page, and the Debian package
# that cpack builds from those same rules.
include(GNUInstallDirs)

install(TARGETS Quadwise RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
set(QUADWISE_MAN_PAGES Quadwise)
if(QUADWISE_BATCH)
    install(TARGETS quadwise-batch RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    list(APPEND QUADWISE_MAN_PAGES quadwise-batch)
endif()

# Debian ships manual pages gzip-compressed and man reads them either way, so
# one compressed page serves both a plain install and the package. Compressing
# at configure time needs no gzip program; an edit of a page reconfigures.
file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/man)
foreach(page ${QUADWISE_MAN_PAGES})
    set(source ${CMAKE_CURRENT_SOURCE_DIR}/man/${page}.1)
    set(compressed ${CMAKE_CURRENT_BINARY_DIR}/man/${page}.1.gz)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
    if(NOT EXISTS ${compressed} OR ${source} IS_NEWER_THAN ${compressed})
        file(ARCHIVE_CREATE OUTPUT ${compressed} PATHS ${source}
             FORMAT raw COMPRESSION GZip COMPRESSION_LEVEL 9)
    endif()
    install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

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
    set_tests_properties(ManPageRenders PROPERTIES FIXTURES_REQUIRED QuadwiseInstalled
                         SKIP_REGULAR_EXPRESSION "QUADWISE_SKIP:")
endif()

set(CPACK_PACKAGE_NAME quadwise)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quadwise developers")
set(CPACK_PACKAGE_CONTACT "Quadwise developers <quadwise@localhost>")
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
# The dependencies of the binary (libc, libstdc++, libgcc) come from dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
