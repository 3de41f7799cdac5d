# Installs the man pages with the installed paths filled in (run by cmake --install and by the
# package's install, where CMAKE_INSTALL_PREFIX is the prefix the files are for).
foreach(page IN LISTS ZAVVO_MAN_PAGES)
    get_filename_component(name ${page} NAME)
    file(READ ${page} text)
    string(REPLACE "@ZAVVO_DOCDIR@" "${CMAKE_INSTALL_PREFIX}/${ZAVVO_DOC_DESTINATION}" text "${text}")
    string(REPLACE "@ZAVVO_DATADIR@" "${CMAKE_INSTALL_PREFIX}/${ZAVVO_DATA_DESTINATION}" text "${text}")
    set(filled ${CMAKE_CURRENT_BINARY_DIR}/man/installed/${name})
    file(WRITE ${filled} "${text}")
    file(INSTALL ${filled} DESTINATION "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${ZAVVO_MAN_DESTINATION}")
endforeach()
