# The release side of the native build: the checks of the release tools themselves (built without
# sanitizers, as users get them).
if(WIN32 OR NOT TARGET zavvo-mksfx OR NOT TARGET zavvo-unsfx)
    return()
endif()

add_test(NAME Release.RoundTrip
    COMMAND ${CMAKE_SOURCE_DIR}/tests/release/roundtrip.sh $<TARGET_FILE:zavvo-mksfx> $<TARGET_FILE:zavvo-unsfx>)
set_tests_properties(Release.RoundTrip PROPERTIES TIMEOUT 120)
