# Native tests that need more than the engine and the shell logic.
# The builder's tests link its logic (block writer, ZIP directory reader) and zlib as the reference
# inflater; both tools' tests run the built programs, so those are built first.
if(TARGET mksfx_test AND TARGET zavvo_mksfx_logic)
    find_package(ZLIB REQUIRED)
    target_link_libraries(mksfx_test PRIVATE zavvo_mksfx_logic ZLIB::ZLIB)
    add_dependencies(mksfx_test zavvo-mksfx)
endif()
if(TARGET unsfx_test AND TARGET zavvo-unsfx)
    target_link_libraries(unsfx_test PRIVATE zavvo_tool_support)
    add_dependencies(unsfx_test zavvo-unsfx zavvo-mksfx)
endif()
