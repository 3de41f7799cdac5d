# Installs the man pages with the installed paths filled in, gzipped as Debian policy asks (gzip -9n:
# no name, no time, the same bytes on every build). Run by cmake --install and by the package's
# install, where CMAKE_INSTALL_PREFIX is the prefix the files are for (file(INSTALL) puts DESTDIR in
# front, as CPack sets it); the filled pages are made in
# the build's ZAVVO_PAGES_WORK_DIR, never in the folder cmake --install runs in.
# A work folder of this install's own (installs into other places may run at the same time).
string(MD5 target "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(work "${ZAVVO_PAGES_WORK_DIR}/${target}")
file(MAKE_DIRECTORY "${work}")
foreach(page IN LISTS ZAVVO_MAN_PAGES)
    get_filename_component(name ${page} NAME)
    file(READ ${page} text)
    string(REPLACE "@ZAVVO_DOCDIR@" "${CMAKE_INSTALL_PREFIX}/${ZAVVO_DOC_DESTINATION}" text "${text}")
    string(REPLACE "@ZAVVO_DATADIR@" "${CMAKE_INSTALL_PREFIX}/${ZAVVO_DATA_DESTINATION}" text "${text}")
    set(filled "${work}/${name}")
    file(WRITE ${filled} "${text}")
    execute_process(COMMAND gzip -9n -c "${filled}" OUTPUT_FILE "${filled}.gz" RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "gzip failed on ${filled}")
    endif()
    file(INSTALL "${filled}.gz" DESTINATION "${CMAKE_INSTALL_PREFIX}/${ZAVVO_MAN_DESTINATION}"
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endforeach()
