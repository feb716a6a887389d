# libquadwise as other programs build on it: a shared library with a SONAME
# (libquadwise.so.1) that exports only the public API, a static library of the
# same code, the header, CMake package files for find_package(Quadwise) and a
# pkg-config file. The shared library compiles the public layer's own sources
# and takes what they need from the archives of the layers below.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(QUADWISE_LIBRARY_VERSION 1.0.0)
set(QUADWISE_LIBRARY_SOVERSION 1)
set(quadwiseLayers api convert lightwave gltf lwo2 obj picture quads process imagine iff mesh system)

get_property(apiSources GLOBAL PROPERTY QUADWISE_LAYER_SOURCES_api)
add_library(quadwise_shared SHARED ${apiSources})
target_link_libraries(quadwise_shared PRIVATE convert lightwave gltf lwo2 obj picture quads)
target_include_directories(quadwise_shared PRIVATE ${PROJECT_SOURCE_DIR}/include)
target_link_options(quadwise_shared PRIVATE
    LINKER:--version-script=${PROJECT_SOURCE_DIR}/api/quadwise.map)
# Every symbol resolved at link time, except under the sanitizers, whose
# runtime the program that loads the library brings.
if(NOT QUADWISE_SANITIZE AND NOT QUADWISE_FUZZ)
    target_link_options(quadwise_shared PRIVATE LINKER:--no-undefined)
endif()
set_target_properties(quadwise_shared PROPERTIES
    OUTPUT_NAME quadwise
    VERSION ${QUADWISE_LIBRARY_VERSION}
    SOVERSION ${QUADWISE_LIBRARY_SOVERSION}
    LINK_DEPENDS ${PROJECT_SOURCE_DIR}/api/quadwise.map)
target_include_directories(quadwise_shared INTERFACE
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include> $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)

# One archive of every layer's objects.
set(layerObjects)
foreach(layer ${quadwiseLayers})
    list(APPEND layerObjects $<TARGET_OBJECTS:${layer}>)
endforeach()
add_library(quadwise_static STATIC ${layerObjects})
set_target_properties(quadwise_static PROPERTIES OUTPUT_NAME quadwise)
target_link_libraries(quadwise_static INTERFACE TinyGLTF::TinyGLTF PNG::PNG)
target_include_directories(quadwise_static INTERFACE
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include> $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)

install(TARGETS quadwise_shared EXPORT QuadwiseTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library
                NAMELINK_COMPONENT development)
install(TARGETS quadwise_static EXPORT QuadwiseStaticTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
install(FILES ${PROJECT_SOURCE_DIR}/include/quadwise/quadwise.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/quadwise COMPONENT development)

set(QUADWISE_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Quadwise)
install(EXPORT QuadwiseTargets NAMESPACE Quadwise:: FILE QuadwiseTargets.cmake
        DESTINATION ${QUADWISE_CMAKE_DIR} COMPONENT development)
install(EXPORT QuadwiseStaticTargets NAMESPACE Quadwise:: FILE QuadwiseStaticTargets.cmake
        DESTINATION ${QUADWISE_CMAKE_DIR} COMPONENT development)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/QuadwiseConfig.cmake.in
    ${PROJECT_BINARY_DIR}/packaging/QuadwiseConfig.cmake INSTALL_DESTINATION ${QUADWISE_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/packaging/QuadwiseConfigVersion.cmake
    VERSION ${QUADWISE_LIBRARY_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/packaging/QuadwiseConfig.cmake
              ${PROJECT_BINARY_DIR}/packaging/QuadwiseConfigVersion.cmake
        DESTINATION ${QUADWISE_CMAKE_DIR} COMPONENT development)
configure_file(${PROJECT_SOURCE_DIR}/cmake/quadwise.pc.in ${PROJECT_BINARY_DIR}/packaging/quadwise.pc
               @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/packaging/quadwise.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)
