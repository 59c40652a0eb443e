# SPDX-License-Identifier: MIT
# System libraries the Windows programs load only when first called, not at start: the window shows
# sooner when the HTTP library, the shell and COM wait for a search or an opened address. Each is an
# import library made by dlltool from the functions of it that the programs use
# (cmake/delayload/NAME.def); mingw-w64's runtime loads the library on the first call. A program
# that calls a function missing from its .def fails to link, so the lists cannot fall behind silently.
find_program(TORVASH_DLLTOOL NAMES ${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32-dlltool REQUIRED)
find_program(TORVASH_NM NAMES ${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32-nm REQUIRED)

# 32-bit functions are stdcall, their symbols decorated with the bytes of their arguments
# ("_InternetOpenA@20"); the decoration is read from the toolchain's own import library, and dlltool
# imports the undecorated name, as the library exports it.
function(torvash_decorated_definitions name source target)
    file(STRINGS ${source} lines)
    execute_process(COMMAND ${TORVASH_NM} -g ${CMAKE_FIND_ROOT_PATH}/lib/lib${name}.a
        OUTPUT_VARIABLE symbols ERROR_QUIET COMMAND_ERROR_IS_FATAL ANY)
    set(decorated "")
    foreach(line IN LISTS lines)
        if(line MATCHES "^[A-Za-z_][A-Za-z0-9_]*$" AND NOT line STREQUAL "EXPORTS"
                AND symbols MATCHES "__imp__?${line}(@[0-9]+)?[\r\n]")
            string(APPEND decorated "${line}${CMAKE_MATCH_1}\n")
        else()
            string(APPEND decorated "${line}\n")
        endif()
    endforeach()
    file(WRITE ${target} "${decorated}")
endfunction()

function(torvash_delay_loaded name)
    set(source ${PROJECT_SOURCE_DIR}/cmake/delayload/${name}.def)
    set(definitions ${CMAKE_BINARY_DIR}/delayload/${name}.def)
    set(library ${CMAKE_BINARY_DIR}/delayload/lib${name}_delayed.a)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
    torvash_decorated_definitions(${name} ${source} ${definitions})
    add_custom_command(OUTPUT ${library}
        COMMAND ${TORVASH_DLLTOOL} --kill-at --input-def ${definitions} --output-delaylib ${library}
        DEPENDS ${definitions}
        VERBATIM)
    add_custom_target(torvash_${name}_delayed_library DEPENDS ${library})
    add_library(torvash::${name}_delayed STATIC IMPORTED GLOBAL)
    set_target_properties(torvash::${name}_delayed PROPERTIES IMPORTED_LOCATION ${library})
    add_dependencies(torvash::${name}_delayed torvash_${name}_delayed_library)
endfunction()

foreach(name IN ITEMS wininet shell32 urlmon oleaut32 ole32 comdlg32)
    torvash_delay_loaded(${name})
endforeach()
