# The desktop program `suiheng`: GTK3 + WebKitGTK 4.1 on Linux, a Win32 window with WebView2 on
# Windows.
include(${CMAKE_CURRENT_LIST_DIR}/app.cmake)

option(SUIHENG_TEST_HOOKS "Desktop program answers the test switches (scripted open dialog, WebDriver)" ON)

if(WIN32)
  # The WebView2 runtime is found and loaded at run time: nothing to link but the system's COM,
  # shell and window libraries.
  enable_language(RC)
  add_library(suiheng_platform STATIC ${PROJECT_SOURCE_DIR}/src/platform/webview_win.cpp)
  target_include_directories(suiheng_platform PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(suiheng_platform PUBLIC suiheng_platform_os ole32 uuid shell32 user32)
  set(SUIHENG_ICON ${PROJECT_SOURCE_DIR}/packaging/windows/suiheng.ico)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/suiheng.rc.in ${CMAKE_CURRENT_BINARY_DIR}/suiheng.rc @ONLY)
  add_executable(suiheng WIN32 ${PROJECT_SOURCE_DIR}/src/app/startup.cpp ${PROJECT_SOURCE_DIR}/src/app/main.cpp
                 ${CMAKE_CURRENT_BINARY_DIR}/suiheng.rc)
else()
  pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
  pkg_check_modules(WEBKITGTK REQUIRED IMPORTED_TARGET webkit2gtk-4.1)
  file(GLOB platform_gui_srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/platform/*_gtk.cpp)
  add_library(suiheng_platform STATIC ${platform_gui_srcs})
  target_include_directories(suiheng_platform PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(suiheng_platform PUBLIC suiheng_platform_os PkgConfig::GTK3 PkgConfig::WEBKITGTK)
  add_executable(suiheng ${PROJECT_SOURCE_DIR}/src/app/startup.cpp ${PROJECT_SOURCE_DIR}/src/app/main.cpp)
endif()

target_link_libraries(suiheng PRIVATE suiheng_app_logic suiheng_platform suiheng_core)
if(SUIHENG_TEST_HOOKS)
  target_compile_definitions(suiheng PRIVATE SUIHENG_TEST_HOOKS=1)
endif()
# The resource folder travels beside the executable.
add_custom_command(TARGET suiheng POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${PROJECT_SOURCE_DIR}/resources $<TARGET_FILE_DIR:suiheng>/resources)
