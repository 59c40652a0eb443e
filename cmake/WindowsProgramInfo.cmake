# SPDX-License-Identifier: MIT
# The icon and version information of the Windows programs. The icon is drawn from the same SVG as the
# Linux icons, by the Linux build's torvash-icon (a Qt program, which the cross build cannot run):
# `make windows` draws it first and the presets name it.
set(TORVASH_WINDOWS_ICON "" CACHE FILEPATH "The Windows programs' icon file, drawn by the Linux build")
if(NOT EXISTS "${TORVASH_WINDOWS_ICON}")
    message(FATAL_ERROR "No icon at '${TORVASH_WINDOWS_ICON}': `make windows` draws it with the Linux build "
        "(cmake --build build --target torvash_windows_icon)")
endif()

# Gives `target` (the program PROGRAM.exe) its icon and version information.
function(torvash_program_info target program description)
    set(TORVASH_PROGRAM ${program})
    set(TORVASH_PROGRAM_DESCRIPTION ${description})
    set(resource ${CMAKE_CURRENT_BINARY_DIR}/${program}-info.rc)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/ProgramInfo.rc.in ${resource} @ONLY)
    target_sources(${target} PRIVATE ${resource})
    set_property(SOURCE ${resource} APPEND PROPERTY OBJECT_DEPENDS ${TORVASH_WINDOWS_ICON})
endfunction()
