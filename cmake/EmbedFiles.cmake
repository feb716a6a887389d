# Writes a C++ source that holds files of the tree as character arrays, so
# that a program carries its web page in one piece while the page itself stays
# files that editors and linters read:
#   cmake -DOUTPUT=file.cpp -DHEADER=folder/Page.h -DSYMBOLS="Name=path|Name=path" -P EmbedFiles.cmake
# Each array holds the file's bytes exactly, followed by a terminating zero.
cmake_minimum_required(VERSION 3.20)

foreach(variable OUTPUT HEADER SYMBOLS)
    if(NOT DEFINED ${variable})
        message(FATAL_ERROR "EmbedFiles: ${variable} is not set")
    endif()
endforeach()

string(REPLACE "|" ";" SYMBOLS "${SYMBOLS}")
set(source "// Made by cmake/EmbedFiles.cmake from the files named below; edit those.\n")
string(APPEND source "#include \"${HEADER}\"\n\nnamespace quadwise {\n")
foreach(entry IN LISTS SYMBOLS)
    string(REPLACE "=" ";" parts "${entry}")
    list(GET parts 0 name)
    list(GET parts 1 path)
    file(READ "${path}" bytes HEX)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${bytes}")
    # Sixteen bytes a line keep the generated file readable in a debugger.
    string(REPEAT "'[^']*'," 16 line)
    string(REGEX REPLACE "(${line})" "\\1\n    " bytes "${bytes}")
    get_filename_component(file "${path}" NAME)
    string(APPEND source "\n// ${file}\nconst char ${name}[] = {\n    ${bytes}'\\0'};\n")
endforeach()
string(APPEND source "\n} // namespace quadwise\n")
# Rewritten only when it changes, so that a build after a touch recompiles nothing.
if(EXISTS "${OUTPUT}")
    file(READ "${OUTPUT}" previous)
    if(previous STREQUAL source)
        return()
    endif()
endif()
file(WRITE "${OUTPUT}" "${source}")
