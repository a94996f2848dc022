# tags_bench: adding an MP3 with one large ID3v2 frame (1, 4, 20 MiB title, 10 MiB picture), tag
# reading on beside off (not a test). Run: build/bin/tags_bench [repeats] [rows]
add_executable(tags_bench ${CMAKE_CURRENT_LIST_DIR}/tags_bench.cpp)
target_link_libraries(tags_bench PRIVATE jxencode_audio jxaudiomeasure)
