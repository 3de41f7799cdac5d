# The release checks. Native build: the release tools themselves (built without sanitizers, as users
# get them). Windows build: the stub's reproducibility and a signed self-extracting file under Wine.
if(WIN32)
    if(TARGET zavvo-sfx-unpadded)
        add_test(NAME Release.StubReproducible
            COMMAND ${CMAKE_SOURCE_DIR}/tests/release/stub_reproducible.sh ${CMAKE_SOURCE_DIR}
                ${CMAKE_BINARY_DIR}/release-tests/stub-reproducible)
        set_tests_properties(Release.StubReproducible PROPERTIES TIMEOUT 600)
        # Signed with osslsigncode, run under Wine (the display is the UI tests': their lock).
        set(ZAVVO_NATIVE_BUILD "${CMAKE_SOURCE_DIR}/build/native" CACHE PATH "Native build folder (zavvo-mksfx)")
        add_test(NAME Release.SignedFileExtracts
            COMMAND ${CMAKE_SOURCE_DIR}/tests/release/signing.sh ${ZAVVO_NATIVE_BUILD}/zavvo-mksfx
                ${ZAVVO_NATIVE_BUILD}/zavvo-unsfx ${CMAKE_BINARY_DIR}/zavvo-sfx.exe
                ${CMAKE_BINARY_DIR}/release-tests/signing ${CMAKE_SOURCE_DIR}/tools/wine-run)
        set_tests_properties(Release.SignedFileExtracts PROPERTIES TIMEOUT 300 RESOURCE_LOCK zavvo_display)
    endif()
    return()
endif()
if(NOT TARGET zavvo-mksfx OR NOT TARGET zavvo-unsfx)
    return()
endif()

add_test(NAME Release.RoundTrip
    COMMAND ${CMAKE_SOURCE_DIR}/tests/release/roundtrip.sh $<TARGET_FILE:zavvo-mksfx> $<TARGET_FILE:zavvo-unsfx>)
set_tests_properties(Release.RoundTrip PROPERTIES TIMEOUT 120)

# --- Install: cmake --install build/native [--prefix DIR] -------------------------------------------
# bin/ the two tools; share/zavvo/ the stub of the Windows build (ZAVVO_WIN32_BUILD), where the
# builder finds it from its own folder (../share/zavvo); man pages and bash completions
# (cmake/tool_pages.cmake); the documents as Debian policy places them (cmake/install_docs.cmake).
include(GNUInstallDirs)
set(ZAVVO_RELEASE_STUB ${ZAVVO_WIN32_BUILD}/zavvo-sfx.exe)
# The first rule: without the stub nothing is installed at all, not even the tools.
install(CODE "if(NOT EXISTS \"${ZAVVO_RELEASE_STUB}\")
    message(FATAL_ERROR \"no stub at ${ZAVVO_RELEASE_STUB}: build the win32 preset first (./zavvo build); nothing was installed\")
endif()")
install(TARGETS zavvo-mksfx zavvo-unsfx RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${ZAVVO_RELEASE_STUB} DESTINATION ${CMAKE_INSTALL_DATADIR}/zavvo)
set(ZAVVO_PACKAGE_NAME zavvo-sfx)
set(ZAVVO_MAINTAINER "Vellicor <zavvo@zavvo.example>")
set(ZAVVO_DOC_DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${ZAVVO_PACKAGE_NAME})
# A Debian revision (2.1.0-1) for a package made of this release by someone else; empty: the
# project's own native version.
set(ZAVVO_DEBIAN_REVISION "" CACHE STRING "Debian revision of the package (empty: a native version)")
# The changelog's date: SOURCE_DATE_EPOCH, else the last commit's time, else CHANGELOG.md's, so that
# one source gives one changelog.
set(changelog_epoch "$ENV{SOURCE_DATE_EPOCH}")
if(changelog_epoch STREQUAL "")
    execute_process(COMMAND git -C ${CMAKE_SOURCE_DIR} log -1 --format=%ct OUTPUT_VARIABLE changelog_epoch
        OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
if(NOT changelog_epoch MATCHES "^[0-9]+$")
    file(TIMESTAMP ${CMAKE_SOURCE_DIR}/CHANGELOG.md changelog_epoch "%s" UTC)
endif()
set(saved_epoch "$ENV{SOURCE_DATE_EPOCH}")
set(ENV{SOURCE_DATE_EPOCH} ${changelog_epoch})
string(TIMESTAMP ZAVVO_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(ENV{SOURCE_DATE_EPOCH} "${saved_epoch}")
install(CODE "set(ZAVVO_SOURCE_DIR \"${CMAKE_SOURCE_DIR}\")
set(ZAVVO_WORK_DIR \"${CMAKE_BINARY_DIR}/install-work\")
set(ZAVVO_DOC_DESTINATION \"${ZAVVO_DOC_DESTINATION}\")
set(ZAVVO_PACKAGE \"${ZAVVO_PACKAGE_NAME}\")
set(ZAVVO_VERSION \"${PROJECT_VERSION}\")
set(ZAVVO_MAINTAINER \"${ZAVVO_MAINTAINER}\")
set(ZAVVO_CHANGELOG_DATE \"${ZAVVO_CHANGELOG_DATE}\")
if(NOT DEFINED ZAVVO_DEBIAN_REVISION)
    set(ZAVVO_DEBIAN_REVISION \"${ZAVVO_DEBIAN_REVISION}\")
endif()")
install(SCRIPT ${CMAKE_SOURCE_DIR}/cmake/install_docs.cmake)
include(${CMAKE_SOURCE_DIR}/cmake/tool_pages.cmake)

# The installed tree, checked: the tools from bin/ find the stub in share/zavvo and make, list and
# extract a folder; every installed file is in its place.
add_test(NAME Release.InstallTree
    COMMAND ${CMAKE_SOURCE_DIR}/tests/release/install_tree.sh ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR}
        ${CMAKE_BINARY_DIR}/release-tests/install-tree)
set_tests_properties(Release.InstallTree PROPERTIES TIMEOUT 120)

# Every example of the tools' own commands in the README, run as written (steps needing root or a
# network aside).
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME Release.ReadmeExamples
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/release/readme_examples.py ${CMAKE_SOURCE_DIR}/README.md
        $<TARGET_FILE:zavvo-mksfx> $<TARGET_FILE:zavvo-unsfx> ${ZAVVO_RELEASE_STUB} ${CMAKE_SOURCE_DIR}
        ${CMAKE_BINARY_DIR}/release-tests/readme-examples)
set_tests_properties(Release.ReadmeExamples PROPERTIES TIMEOUT 300)

# The package, made as ./zavvo package makes it (in a folder of its own), read back with dpkg-deb and
# checked against each rule of Debian policy it follows.
add_test(NAME Release.PackagePolicy
    COMMAND ${CMAKE_SOURCE_DIR}/tests/release/package_policy.sh ${CMAKE_BINARY_DIR}
        ${CMAKE_BINARY_DIR}/release-tests/package-policy)
set_tests_properties(Release.PackagePolicy PROPERTIES TIMEOUT 300)

# --- The Debian package: ./zavvo package (cpack --preset native) -------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${ZAVVO_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Zavvo)
set(CPACK_PACKAGE_CONTACT "${ZAVVO_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "self-extracting ZIP archives for 32-bit Windows: builder and Linux extractor")
set(CPACK_PACKAGE_DESCRIPTION
    "zavvo-mksfx turns a folder or a ZIP archive into one self-extracting .exe\n"
    "for 32-bit Windows with an Italian user interface, in front of which it puts\n"
    "the Zavvo SFX stub (/usr/share/zavvo/zavvo-sfx.exe). zavvo-unsfx lists and\n"
    "extracts such files, or any plain ZIP archive, on Linux with the stub's own\n"
    "engine. MIT License.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/package)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ZAVVO_MAINTAINER}")
if(NOT ZAVVO_DEBIAN_REVISION STREQUAL "")
    set(CPACK_DEBIAN_PACKAGE_RELEASE ${ZAVVO_DEBIAN_REVISION})
endif()
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://zavvo.example/)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # Depends from the shared libraries (dpkg-shlibdeps)
include(CPack)
