# Helpers shared by the component CMake files.

# zavvo_glob(<var> <dir>): the .cpp files of one folder, picked up as they appear.
function(zavvo_glob var dir)
    file(GLOB files CONFIGURE_DEPENDS ${dir}/*.cpp)
    list(SORT files)
    set(${var} ${files} PARENT_SCOPE)
endfunction()

# zavvo_split_windows(<portable-var> <windows-var> <files...>): sources that include <windows.h>
# belong to the stub only; the rest is portable logic that the native tests and fuzzers also build.
function(zavvo_split_windows portable windows)
    set(p "")
    set(w "")
    foreach(f ${ARGN})
        file(STRINGS ${f} hit REGEX "^#include <windows.h>")
        if(hit)
            list(APPEND w ${f})
        else()
            list(APPEND p ${f})
        endif()
    endforeach()
    set(${portable} ${p} PARENT_SCOPE)
    set(${windows} ${w} PARENT_SCOPE)
endfunction()

# Flags of the code that goes into the stub: small, no exceptions, no RTTI.
set(ZAVVO_LEAN_FLAGS -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables -ffunction-sections -fdata-sections)
# ZAVVO_LEAN: code that has a fast path for the native tools (wider decoder loops, CRC slicing) keeps only
# its careful path in the stub; the results are the same bytes and codes, the stub stays within its budget.
# The Windows tools (ZAVVO_WINDOWS_TOOLS) are no stub: they keep the fast paths and the tools' features.
if(WIN32 AND NOT ZAVVO_WINDOWS_TOOLS)
    list(APPEND ZAVVO_LEAN_FLAGS -Os -D__USE_MINGW_ANSI_STDIO=0 -DZAVVO_LEAN=1)
endif()

# zavvo_engine_driver(<targets...>): targets that drive the engine reach it through engine/driver.h
# only; the engine's other headers stop their build (engine/internal.h).
function(zavvo_engine_driver)
    foreach(t ${ARGN})
        target_compile_definitions(${t} PRIVATE ZAVVO_ENGINE_DRIVER)
    endforeach()
endfunction()
