# The tools' man pages and bash completions, both from each tool's option table: help2man reads
# --help (and the examples the tool writes as an include section, with tools/man's sections), and
# the completion is the script the tool writes from the same table. The pages name installed paths,
# which only the install knows (cmake --install --prefix, the package's /usr): they are made with
# placeholders, filled in as they are installed (cmake/install_tool_pages.cmake).
#   ZAVVO_DOC_DESTINATION: where the documents are installed (relative to the prefix)
set(ZAVVO_PAGES_DIR ${CMAKE_BINARY_DIR}/man)
set(ZAVVO_COMPLETION_DIR ${CMAKE_BINARY_DIR}/completion)
set(man_pages ${ZAVVO_PAGES_DIR}/zavvo-sfx.1)
set(completions "")
find_program(ZAVVO_HELP2MAN help2man)
if(NOT ZAVVO_HELP2MAN)
    message(WARNING "help2man not found: no man pages of the tools (./zavvo deps installs it)")
endif()
foreach(tool mksfx unsfx)
    set(program $<TARGET_FILE:zavvo-${tool}>)
    set(completion ${ZAVVO_COMPLETION_DIR}/zavvo-${tool})
    add_custom_command(OUTPUT ${completion}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${ZAVVO_COMPLETION_DIR}
        COMMAND sh -c "\"$0\" --bash-completion >\"$1\"" ${program} ${completion}
        DEPENDS zavvo-${tool}
        COMMENT "Writing the bash completion of zavvo-${tool}"
        VERBATIM)
    list(APPEND completions ${completion})
    if(NOT ZAVVO_HELP2MAN)
        continue()
    endif()
    if(tool STREQUAL "mksfx")
        set(summary "make a self-extracting ZIP archive for Windows")
    else()
        set(summary "list and extract a Zavvo self-extracting archive or a ZIP file")
    endif()
    set(page ${ZAVVO_PAGES_DIR}/zavvo-${tool}.1)
    set(includes --include=${CMAKE_SOURCE_DIR}/tools/man/zavvo.h2m)
    set(include_files ${CMAKE_SOURCE_DIR}/tools/man/zavvo.h2m)
    if(EXISTS ${CMAKE_SOURCE_DIR}/tools/man/zavvo-${tool}.h2m)
        list(APPEND includes --include=${CMAKE_SOURCE_DIR}/tools/man/zavvo-${tool}.h2m)
        list(APPEND include_files ${CMAKE_SOURCE_DIR}/tools/man/zavvo-${tool}.h2m)
    endif()
    set(examples ${ZAVVO_PAGES_DIR}/zavvo-${tool}-examples.h2m)
    list(APPEND includes --include=${examples})
    add_custom_command(OUTPUT ${page}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${ZAVVO_PAGES_DIR}
        COMMAND sh -c "\"$0\" --man-examples >\"$1\"" ${program} ${examples}
        COMMAND ${ZAVVO_HELP2MAN} --no-info --section=1 "--name=${summary}" ${includes} --output=${page} ${program}
        DEPENDS zavvo-${tool} ${include_files}
        COMMENT "Writing the man page of zavvo-${tool}"
        VERBATIM)
    list(APPEND man_pages ${page})
endforeach()
# The stub's switches and exit codes: a page of its own (the stub has no --help to read).
file(READ ${CMAKE_SOURCE_DIR}/tools/man/zavvo-sfx.1 stub_page)
string(REPLACE "@ZAVVO_VERSION@" "${PROJECT_VERSION}" stub_page "${stub_page}")
file(WRITE ${ZAVVO_PAGES_DIR}/zavvo-sfx.1 "${stub_page}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/man/zavvo-sfx.1)
add_custom_target(zavvo_tool_pages ALL DEPENDS ${man_pages} ${completions})

install(CODE "set(ZAVVO_MAN_PAGES \"${man_pages}\")
set(ZAVVO_PAGES_WORK_DIR \"${CMAKE_BINARY_DIR}/install-work/man\")
set(ZAVVO_MAN_DESTINATION \"${CMAKE_INSTALL_MANDIR}/man1\")
set(ZAVVO_DOC_DESTINATION \"${ZAVVO_DOC_DESTINATION}\")
set(ZAVVO_DATA_DESTINATION \"${CMAKE_INSTALL_DATADIR}\")")
install(SCRIPT ${CMAKE_SOURCE_DIR}/cmake/install_tool_pages.cmake)
install(FILES ${completions} DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
