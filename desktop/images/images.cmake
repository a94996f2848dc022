# The desktop application's pictures, drawn at build time and compiled in as Qt resources.
#
# include() this file from the desktop application's CMakeLists.txt. It builds the drawing program
# jx_image_generator, runs it to write every picture into ${CMAKE_CURRENT_BINARY_DIR}/images/,
# lists them in images.qrc under the prefix "/Images" (":/Images/add_normal.bmp", ...) and compiles
# that with rcc into one source file. Afterwards JX_IMAGES_SOURCES names that file (absolute path):
# add it to the sources of the target that shows the pictures and call Q_INIT_RESOURCE(images) once
# when that target is a static library.

find_package(Qt5 REQUIRED COMPONENTS Gui)

set(jx_images_dir ${CMAKE_CURRENT_BINARY_DIR}/images)
set(jx_images_names
  top.bmp
  add_normal.bmp add_press.bmp add_hover.bmp
  remove_normal.bmp remove_press.bmp remove_hover.bmp
  about_normal.png about_press.png about_hover.png
  help_normal.png help_press.png help_hover.png
  home_normal.png home_press.png home_hover.png
  startConvert_normal.bmp startConvert_press.bmp startConvert_hover.bmp
  play_normal.png pause_normal.png stop_normal.png
  setStart_normal.png setEnd_normal.png playClip_normal.png
  silent.png loud.png louder.png loudest.png
  riviruva.png)

# The drawing program runs on the build machine only: it is built without the sanitizers, so that a
# sanitizer build does not stop on what the toolkit keeps until exit, and it stays out of bin/.
add_executable(jx_image_generator ${CMAKE_CURRENT_LIST_DIR}/jximagegen.cpp)
target_link_libraries(jx_image_generator PRIVATE Qt5::Gui)
foreach(prop COMPILE_OPTIONS LINK_OPTIONS)
  get_target_property(jx_images_opts jx_image_generator ${prop})
  if(jx_images_opts)
    list(FILTER jx_images_opts EXCLUDE REGEX "sanitize")
    set_target_properties(jx_image_generator PROPERTIES ${prop} "${jx_images_opts}")
  endif()
endforeach()
set_target_properties(jx_image_generator PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})

set(jx_images_files)
set(jx_images_qrc_entries)
foreach(n ${jx_images_names})
  list(APPEND jx_images_files ${jx_images_dir}/${n})
  string(APPEND jx_images_qrc_entries "    <file>${n}</file>\n")
endforeach()

add_custom_command(OUTPUT ${jx_images_files}
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
          $<TARGET_FILE:jx_image_generator> ${jx_images_dir} ${jx_images_names}
  DEPENDS jx_image_generator
  COMMENT "Drawing the desktop application's pictures"
  VERBATIM)

# Written only when its content changes, so that a new configure run rebuilds nothing.
file(CONFIGURE OUTPUT ${jx_images_dir}/images.qrc
  CONTENT "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n  <qresource prefix=\"/Images\">\n${jx_images_qrc_entries}  </qresource>\n</RCC>\n")

set(jx_images_cpp ${CMAKE_CURRENT_BINARY_DIR}/qrc_images.cpp)
add_custom_command(OUTPUT ${jx_images_cpp}
  COMMAND Qt5::rcc -name images -o ${jx_images_cpp} ${jx_images_dir}/images.qrc
  DEPENDS ${jx_images_dir}/images.qrc ${jx_images_files} Qt5::rcc
  COMMENT "Compiling the desktop application's pictures into resources"
  VERBATIM)
set_source_files_properties(${jx_images_cpp} PROPERTIES GENERATED TRUE SKIP_AUTOGEN TRUE)

set(JX_IMAGES_SOURCES ${jx_images_cpp})
