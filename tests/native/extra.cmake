# Extra pieces of the native tests.

# The tools' tests build with the Windows build's stub (tests/native/support/test_stub.h).
if(TARGET zavvo_test_support_native)
    target_compile_definitions(zavvo_test_support_native PRIVATE ZAVVO_TEST_STUB="${ZAVVO_WIN32_BUILD}/zavvo-sfx.exe")
endif()

# A libzip-based archive writer for the engine tests (traditional encryption, data descriptors).
find_library(ZAVVO_LIBZIP zip)
if(ZAVVO_LIBZIP)
    add_executable(zavvo-libzip-writer ${CMAKE_CURRENT_LIST_DIR}/tools/libzip_writer.cpp)
    target_link_libraries(zavvo-libzip-writer PRIVATE ${ZAVVO_LIBZIP})
    foreach(test engine_archives_test)
        if(TARGET ${test})
            add_dependencies(${test} zavvo-libzip-writer)
            target_compile_definitions(${test} PRIVATE ZAVVO_LIBZIP_WRITER="$<TARGET_FILE:zavvo-libzip-writer>")
        endif()
    endforeach()
endif()

# The tools' tests. The builder's tests link its logic (block writer, ZIP directory reader) and zlib
# as the reference inflater; both run the built programs, so those are built first.
if(TARGET mksfx_test AND TARGET zavvo_mksfx_logic)
    find_package(ZLIB REQUIRED)
    target_link_libraries(mksfx_test PRIVATE zavvo_mksfx_logic ZLIB::ZLIB)
    add_dependencies(mksfx_test zavvo-mksfx)
endif()
if(TARGET mksfx_project_test AND TARGET zavvo-mksfx)
    add_dependencies(mksfx_project_test zavvo-mksfx)
endif()
if(TARGET stub_search_test AND TARGET zavvo_mksfx_logic)
    target_link_libraries(stub_search_test PRIVATE zavvo_mksfx_logic)
    add_dependencies(stub_search_test zavvo-mksfx)
endif()
if(TARGET unsfx_test AND TARGET zavvo-unsfx)
    target_link_libraries(unsfx_test PRIVATE zavvo_tool_support)
    add_dependencies(unsfx_test zavvo-unsfx zavvo-mksfx)
endif()

# The finished stub's image, checked byte by byte from the Linux side (skipped while the Windows
# build has not made it). ./zavvo test builds both presets before it runs any test.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME StubImage.FinishedStub
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/stub_image_check.py ${ZAVVO_WIN32_BUILD})
set_tests_properties(StubImage.FinishedStub PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120
    ENVIRONMENT ZAVVO_VERSION=${PROJECT_VERSION})

# Branded self-extracting files, read back with pefile; skipped while the Windows build has not made
# the stub.
add_test(NAME Branding.BrandedFiles
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/branding_check.py ${CMAKE_BINARY_DIR} ${ZAVVO_WIN32_BUILD})
set_tests_properties(Branding.BrandedFiles PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
if(TARGET pe_resources_test AND TARGET zavvo_mksfx_logic)
    target_link_libraries(pe_resources_test PRIVATE zavvo_mksfx_logic)
    target_compile_definitions(pe_resources_test PRIVATE ZAVVO_WIN32_BUILD="${ZAVVO_WIN32_BUILD}")
endif()

# The builder's archive writer, read back by zavvo-unsfx and Python's zipfile.
if(TARGET zip_writer_test AND TARGET zavvo_mksfx_logic)
    target_link_libraries(zip_writer_test PRIVATE zavvo_mksfx_logic)
    add_dependencies(zip_writer_test zavvo-unsfx)
endif()

# The decoder's tests take zlib's raw inflate as the control.
if(TARGET inflate_test)
    find_package(ZLIB REQUIRED)
    target_link_libraries(inflate_test PRIVATE ZLIB::ZLIB)
endif()

# The decoder's test program once more for each other build of the decoder, its sources compiled with
# that build's flags and linked ahead of the engine library (whose own decoder objects are then never
# pulled in): 9- and 6-bit first-level tables with the plain x86-64 loop, the shipped widths with the
# plain loop, a 32-bit bit buffer with the BMI2 loop, and the stub's build (its smallest fast loop and
# 32-bit bit buffer), which copies every stored byte through the window and so is the reference of the
# stored-block test in every build. The test source gets the flags too, to know the build it tests.
if(TARGET inflate_test)
    file(GLOB INFLATE_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/engine/inflate*.cpp)
    set(decoder_builds
        "narrow ZAVVO_INFLATE_LITERAL_BITS=9 ZAVVO_INFLATE_DISTANCE_BITS=6 ZAVVO_INFLATE_ISA=0"
        "plain ZAVVO_INFLATE_ISA=0"
        "word32 ZAVVO_INFLATE_WORD32=1 ZAVVO_INFLATE_ISA=1"
        "lean ZAVVO_LEAN=1 ZAVVO_INFLATE_WORD32=1")
    get_target_property(inflate_test_libraries inflate_test LINK_LIBRARIES)
    foreach(build ${decoder_builds})
        separate_arguments(build UNIX_COMMAND "${build}")
        list(POP_FRONT build name)
        add_library(zavvo_inflate_${name} OBJECT ${INFLATE_SOURCES})
        target_compile_definitions(zavvo_inflate_${name} PRIVATE ${build})
        add_executable(inflate_test_${name} ${CMAKE_CURRENT_LIST_DIR}/inflate_test.cpp
            $<TARGET_OBJECTS:zavvo_inflate_${name}>)
        target_link_libraries(inflate_test_${name} PRIVATE ${inflate_test_libraries})
        target_compile_definitions(inflate_test_${name} PRIVATE ${build} ZAVVO_DECODER_BUILD="${name}"
            ZAVVO_REFERENCE_DECODER="$<TARGET_FILE:inflate_test_lean>")
        gtest_discover_tests(inflate_test_${name} TEST_SUFFIX "/${name}" PROPERTIES TIMEOUT 300)
    endforeach()
    target_compile_definitions(inflate_test PRIVATE ZAVVO_REFERENCE_DECODER="$<TARGET_FILE:inflate_test_lean>")
    foreach(name inflate_test inflate_test_narrow inflate_test_plain inflate_test_word32)
        add_dependencies(${name} inflate_test_lean)
    endforeach()
endif()
