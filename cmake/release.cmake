# The release checks. Native build: the release tools themselves (built without sanitizers, as users
# get them). Windows build: the stub's reproducibility and a signed self-extracting file under Wine.
if(WIN32)
    if(TARGET zavvo-sfx-unpadded)
        add_test(NAME Release.StubReproducible
            COMMAND ${CMAKE_SOURCE_DIR}/tests/release/stub_reproducible.sh ${CMAKE_SOURCE_DIR}
                ${CMAKE_BINARY_DIR}/release-tests/stub-reproducible)
        set_tests_properties(Release.StubReproducible PROPERTIES TIMEOUT 600)
    endif()
    return()
endif()
if(NOT TARGET zavvo-mksfx OR NOT TARGET zavvo-unsfx)
    return()
endif()

add_test(NAME Release.RoundTrip
    COMMAND ${CMAKE_SOURCE_DIR}/tests/release/roundtrip.sh $<TARGET_FILE:zavvo-mksfx> $<TARGET_FILE:zavvo-unsfx>)
set_tests_properties(Release.RoundTrip PROPERTIES TIMEOUT 120)
