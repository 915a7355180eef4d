# The Qt wizard: the two windows built from their definitions (resources/Unit1.ui, Unit2.ui), the
# pictures and the icon, and the program kavrin-upgrade. Included by wizard/CMakeLists.txt when
# KAVRIN_BUILD_GUI is on.
find_package(Qt6 REQUIRED COMPONENTS Widgets)

qt_wrap_ui(kavrin_window_definitions
  ${CMAKE_SOURCE_DIR}/resources/Unit1.ui
  ${CMAKE_SOURCE_DIR}/resources/Unit2.ui
)

# Everything of the wizard but its entry point, so that the window tests drive the real windows.
add_library(kavrin_gui STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/AppendRichText.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/FailureReport.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/FontStandIn.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/QtHostServices.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/Unit1.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/Unit2.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/WindowReportSink.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/WizardApplication.cpp
  ${kavrin_window_definitions}
)
# The generated ui_Unit1.h / ui_Unit2.h live in this folder of the build.
target_include_directories(kavrin_gui PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_BINARY_DIR})
target_link_libraries(kavrin_gui PUBLIC kavrin_core Qt6::Widgets PRIVATE kavrin_warnings)

set(kavrin_art_dir ${CMAKE_SOURCE_DIR}/resources/images)
qt_add_resources(kavrin_gui "kavrin_art"
  PREFIX "/art"
  BASE ${kavrin_art_dir}
  FILES ${kavrin_art_dir}/Image1.png ${kavrin_art_dir}/Image2.png ${kavrin_art_dir}/kavrin-upgrade.png
)

add_executable(kavrin-upgrade WIN32 ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp)
target_link_libraries(kavrin-upgrade PRIVATE kavrin_gui kavrin_core kavrin_platform kavrin_images kavrin_warnings)

# Redraws the pictures and the icon into resources/images (not part of the normal build).
add_executable(kavrin-draw-art EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/resources/art/DrawArt.cpp)
target_link_libraries(kavrin-draw-art PRIVATE Qt6::Gui kavrin_warnings)

# Installation: the wizard, and the desktop entry with its icon where a Linux desktop finds them.
include(GNUInstallDirs)
install(TARGETS kavrin-upgrade RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(UNIX AND NOT APPLE)
  install(FILES ${CMAKE_SOURCE_DIR}/resources/kavrin-upgrade.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${kavrin_art_dir}/kavrin-upgrade.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps)
endif()

