# Decoder and CRC throughput against zlib and libdeflate on the same inputs (bench/run.sh drives it).
find_package(ZLIB REQUIRED)
find_library(ZAVVO_LIBDEFLATE deflate REQUIRED)
find_path(ZAVVO_LIBDEFLATE_INCLUDE libdeflate.h REQUIRED)
add_executable(zavvo_codec_bench ${CMAKE_CURRENT_LIST_DIR}/codec_bench.cpp)
target_include_directories(zavvo_codec_bench PRIVATE ${ZAVVO_LIBDEFLATE_INCLUDE})
target_link_libraries(zavvo_codec_bench PRIVATE zavvo_engine zavvo_silent_host ZLIB::ZLIB ${ZAVVO_LIBDEFLATE})
