# Checks what an install delivers, run as a script by CTest:
#   CHECK=install  installs into PREFIX, converts the sample cube with the
#                  installed binary and checks the written FORM LWOB;
#   CHECK=manpage  renders every manual page (source and installed) with groff
#                  and man and fails on any warning.
# Without groff or man the manual page check is skipped, unless QUADWISE_CI is
# set: a CI machine must have them.
cmake_minimum_required(VERSION 3.20)

foreach(variable BUILD_DIR SOURCE_DIR PREFIX BIN_DIR MAN_DIR CHECK PAGES)
    if(NOT DEFINED ${variable})
        message(FATAL_ERROR "InstallCheck: ${variable} is not set")
    endif()
endforeach()

# PAGES names every installed command, each with its manual page ("a|b").
string(REPLACE "|" ";" PAGES "${PAGES}")
set(installedBinary ${PREFIX}/${BIN_DIR}/Quadwise)

# A macro, so that its return() ends the whole script when it skips.
macro(RequireTool variable name)
    find_program(${variable} ${name})
    if(NOT ${variable})
        if(DEFINED ENV{QUADWISE_CI})
            message(FATAL_ERROR "${name} is not installed; CI must install it to check the manual page")
        endif()
        message("QUADWISE_SKIP: ${name} is not installed; the manual page was not checked")
        return()
    endif()
endmacro()

if(CHECK STREQUAL "install")
    # A fresh prefix each run, so nothing left from an earlier install can pass.
    file(REMOVE_RECURSE ${PREFIX})
    set(configArgument)
    if(CONFIG)
        set(configArgument --config ${CONFIG})
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX} ${configArgument}
                    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
    if(NOT status STREQUAL "0")
        message(FATAL_ERROR "cmake --install failed (${status}):\n${output}${errors}")
    endif()
    foreach(command ${PAGES})
        set(manPage ${PREFIX}/${MAN_DIR}/man1/${command}.1.gz)
        foreach(installed ${PREFIX}/${BIN_DIR}/${command} ${manPage})
            if(NOT EXISTS ${installed})
                message(FATAL_ERROR "not installed: ${installed}")
            endif()
        endforeach()
        file(SIZE ${manPage} manPageSize)
        if(manPageSize EQUAL 0)
            message(FATAL_ERROR "the installed manual page ${manPage} is empty")
        endif()
    endforeach()
    if("quadwise-batch" IN_LIST PAGES)
        execute_process(COMMAND ${PREFIX}/${BIN_DIR}/quadwise-batch --version
                        RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
        if(NOT status STREQUAL "0" OR NOT output MATCHES "^quadwise-batch ")
            message(FATAL_ERROR "installed quadwise-batch --version (${status}):\n${output}${errors}")
        endif()
    endif()

    set(lightWaveFile ${PREFIX}/cube.lwo)
    execute_process(COMMAND ${installedBinary} ${SOURCE_DIR}/examples/cube.iob ${lightWaveFile}
                    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
    if(NOT status STREQUAL "0")
        message(FATAL_ERROR "installed Quadwise exited with ${status}:\n${output}${errors}")
    endif()
    if(NOT EXISTS ${lightWaveFile})
        message(FATAL_ERROR "installed Quadwise wrote no ${lightWaveFile}")
    endif()
    file(SIZE ${lightWaveFile} fileSize)
    if(fileSize LESS 12)
        message(FATAL_ERROR "${lightWaveFile} has ${fileSize} bytes, fewer than a FORM header")
    endif()
    file(READ ${lightWaveFile} header LIMIT 12 HEX)
    string(SUBSTRING "${header}" 0 8 formId)
    string(SUBSTRING "${header}" 8 8 formSize)
    string(SUBSTRING "${header}" 16 8 formType)
    if(NOT formId STREQUAL "464f524d")
        message(FATAL_ERROR "${lightWaveFile} does not start with FORM: ${header}")
    endif()
    if(NOT formType STREQUAL "4c574f42")
        message(FATAL_ERROR "${lightWaveFile} has no LWOB at offset 8: ${header}")
    endif()
    # The FORM size covers everything after the size field, so a file cut short
    # or left with its placeholder size shows here.
    math(EXPR expectedSize "0x${formSize} + 8")
    if(NOT fileSize EQUAL expectedSize)
        message(FATAL_ERROR "${lightWaveFile} has ${fileSize} bytes, its FORM size says ${expectedSize}")
    endif()
    if(fileSize EQUAL 12)
        message(FATAL_ERROR "${lightWaveFile} is an empty FORM LWOB without chunks")
    endif()
elseif(CHECK STREQUAL "manpage")
    RequireTool(groffProgram groff)
    RequireTool(manProgram man)

    foreach(command ${PAGES})
        set(sourceManPage ${SOURCE_DIR}/man/${command}.1)
        execute_process(COMMAND ${groffProgram} -man -Tutf8 -ww -z ${sourceManPage}
                        RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
        if(NOT status STREQUAL "0" OR NOT errors STREQUAL "")
            message(FATAL_ERROR "groff on ${sourceManPage} (${status}):\n${errors}")
        endif()
        if(command STREQUAL "Quadwise")
            set(sections "SYNOPSIS" "EXIT STATUS" "OUTPUT FORMAT" "LIMITS")
        else()
            set(sections "SYNOPSIS" "OPTIONS" "EXIT STATUS")
        endif()
        # The installed page is the compressed one; man unpacks it as it would
        # for a user.
        foreach(page ${sourceManPage} ${PREFIX}/${MAN_DIR}/man1/${command}.1.gz)
            execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C.UTF-8 MANWIDTH=80
                                    ${manProgram} --warnings -l ${page}
                            RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
            if(NOT status STREQUAL "0" OR NOT errors STREQUAL "")
                message(FATAL_ERROR "man --warnings -l ${page} (${status}):\n${errors}")
            endif()
            foreach(section ${sections})
                string(FIND "${output}" "${section}" found)
                if(found EQUAL -1)
                    message(FATAL_ERROR "man -l ${page} rendered no ${section} section:\n${output}")
                endif()
            endforeach()
        endforeach()
    endforeach()
else()
    message(FATAL_ERROR "InstallCheck: unknown CHECK '${CHECK}'")
endif()
