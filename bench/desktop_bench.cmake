# Desktop benchmarks (not tests).
#   startup_bench [repeats]: the application's start-up to its window drawn, beside a minimal
#     toolkit window (children startup_bench_app: the application's own main, and startup_bench_qt).
#   addfiles_bench [count] [repeats]: dropping count files on the main window to the table drawn,
#     beside a plain table filled with the same texts.
find_package(Qt5 REQUIRED COMPONENTS Widgets)

add_executable(startup_bench ${CMAKE_CURRENT_LIST_DIR}/startup_bench.cpp)
target_link_libraries(startup_bench PRIVATE jxaudiomeasure)
add_executable(startup_bench_app ${PROJECT_SOURCE_DIR}/desktop/app/main.cpp
                                 ${CMAKE_CURRENT_LIST_DIR}/shown_probe.cpp)
target_link_libraries(startup_bench_app PRIVATE jxdesktop)
add_executable(startup_bench_qt ${CMAKE_CURRENT_LIST_DIR}/startup_bench_qt.cpp
                                ${CMAKE_CURRENT_LIST_DIR}/shown_probe.cpp)
target_link_libraries(startup_bench_qt PRIVATE Qt5::Widgets)
add_dependencies(startup_bench_app jx_encoding_profiles jx_app_profile jx_help_page)
add_dependencies(startup_bench startup_bench_app startup_bench_qt)

add_executable(addfiles_bench ${CMAKE_CURRENT_LIST_DIR}/addfiles_bench.cpp)
target_link_libraries(addfiles_bench PRIVATE jxdesktop jxaudiomeasure)
add_dependencies(addfiles_bench jx_encoding_profiles jx_app_profile)
