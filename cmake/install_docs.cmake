# Installs the documents as Debian policy places them (run by cmake --install and by the package's
# install): in share/doc/zavvo-sfx, named after the package; the copyright in the machine-readable
# format, uncompressed; every other document over 4 KB gzipped (gzip -9n: no name, no time, the same
# bytes on every build). The changelog takes the name policy gives for the version's form:
#   a native version (2.1.0)            changelog.gz, the Debian changelog made from CHANGELOG.md
#   with a Debian revision (2.1.0-1)    changelog.Debian.gz, the package's own entry, beside
#                                       changelog.gz, the upstream CHANGELOG.md
# Set before this script: ZAVVO_SOURCE_DIR, ZAVVO_WORK_DIR (a folder of the build), ZAVVO_DOC_DESTINATION
# (relative to the prefix), ZAVVO_PACKAGE, ZAVVO_VERSION, ZAVVO_MAINTAINER, ZAVVO_CHANGELOG_DATE (RFC
# 2822), ZAVVO_DEBIAN_REVISION (empty for a native version; -DZAVVO_DEBIAN_REVISION=N on a
# "cmake -P cmake_install.cmake" run takes another).

set(doc_dir "${CMAKE_INSTALL_PREFIX}/${ZAVVO_DOC_DESTINATION}")  # file(INSTALL) puts DESTDIR in front
# A work folder of this install's own (installs into other places may run at the same time).
string(MD5 target "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(work "${ZAVVO_WORK_DIR}/${target}/doc")
file(REMOVE_RECURSE "${work}")
file(MAKE_DIRECTORY "${work}")

function(zavvo_gzip source target)
    execute_process(COMMAND gzip -9n -c "${source}" OUTPUT_FILE "${target}" RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "gzip failed on ${source}")
    endif()
endfunction()

function(zavvo_entry version body out)
    set(${out} "${ZAVVO_PACKAGE} (${version}) unstable; urgency=medium\n\n${body}\n -- ${ZAVVO_MAINTAINER}  ${ZAVVO_CHANGELOG_DATE}\n\n"
        PARENT_SCOPE)
endfunction()

# The Debian changelog of every released section of CHANGELOG.md ("## 2.1.0"; "## Unreleased" is
# not a release), newest first as the file has them. In a section, "- text" becomes "  * text", a
# line that continues it "    text", any other line a bullet of its own. The text is walked line by
# line with string(FIND): CMake lists would take its semicolons apart.
function(zavvo_debian_changelog out)
    file(READ "${ZAVVO_SOURCE_DIR}/CHANGELOG.md" markdown)
    set(changelog "")
    set(version "")
    set(body "")
    string(APPEND markdown "\n## end\n")
    while(NOT markdown STREQUAL "")
        string(FIND "${markdown}" "\n" end)
        string(SUBSTRING "${markdown}" 0 ${end} line)
        math(EXPR end "${end} + 1")
        string(SUBSTRING "${markdown}" ${end} -1 markdown)
        string(STRIP "${line}" stripped)
        if(line MATCHES "^## (.*)")
            if(NOT version STREQUAL "")
                zavvo_entry("${version}" "${body}" entry)
                string(APPEND changelog "${entry}")
            endif()
            set(heading "${CMAKE_MATCH_1}")
            set(version "")
            set(body "")
            if(heading MATCHES "^[0-9][0-9.]*$")
                set(version "${heading}")
            endif()
        elseif(version STREQUAL "" OR stripped STREQUAL "")
        elseif(stripped MATCHES "^- (.*)")
            string(APPEND body "  * ${CMAKE_MATCH_1}\n")
        elseif(line MATCHES "^  ")
            string(APPEND body "    ${stripped}\n")
        else()
            string(APPEND body "  * ${stripped}\n")
        endif()
    endwhile()
    set(${out} "${changelog}" PARENT_SCOPE)
endfunction()

# copyright: the machine-readable format, the license text from LICENSE.
file(READ "${ZAVVO_SOURCE_DIR}/LICENSE" license)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" found "${license}")
set(holder "${CMAKE_MATCH_1}")
string(REGEX REPLACE "^MIT License\n+" "" license_text "${license}")
string(STRIP "${license_text}" license_text)
string(REGEX REPLACE "\n\n" "\n.\n" license_text "${license_text}")
string(REGEX REPLACE "\n" "\n " license_text "${license_text}")
file(WRITE "${work}/copyright"
    "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
    "Upstream-Name: Zavvo SFX\n"
    "Upstream-Contact: ${ZAVVO_MAINTAINER}\n"
    "Source: https://zavvo.example/\n"
    "\n"
    "Files: *\n"
    "Copyright: ${holder}\n"
    "License: Expat\n"
    "\n"
    "License: Expat\n"
    " ${license_text}\n")

zavvo_gzip("${ZAVVO_SOURCE_DIR}/README.md" "${work}/README.md.gz")
if(ZAVVO_DEBIAN_REVISION STREQUAL "")
    zavvo_debian_changelog(changelog)
    file(WRITE "${work}/changelog" "${changelog}")
    zavvo_gzip("${work}/changelog" "${work}/changelog.gz")
    set(changelogs "${work}/changelog.gz")
else()
    zavvo_entry("${ZAVVO_VERSION}-${ZAVVO_DEBIAN_REVISION}"
        "  * The package of release ${ZAVVO_VERSION}; its changes are in changelog.gz.\n" entry)
    file(WRITE "${work}/changelog.Debian" "${entry}")
    zavvo_gzip("${work}/changelog.Debian" "${work}/changelog.Debian.gz")
    zavvo_gzip("${ZAVVO_SOURCE_DIR}/CHANGELOG.md" "${work}/changelog.gz")
    set(changelogs "${work}/changelog.Debian.gz" "${work}/changelog.gz")
endif()
file(INSTALL "${work}/copyright" "${work}/README.md.gz" ${changelogs} DESTINATION "${doc_dir}"
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
