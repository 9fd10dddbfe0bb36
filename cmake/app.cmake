# The desktop shell's logic without a GUI toolkit: the OS adapters that need no window and the app
# layer minus start-up. Linked by the desktop program and by the headless tests of tests/app.
if(TARGET suiheng_app_logic)
  return()
endif()

# The platform backend is chosen here, once: files are named for the platform they serve.
if(WIN32)
  set(SUIHENG_OS_SUFFIXES win)
else()
  set(SUIHENG_OS_SUFFIXES posix xdg linux)
endif()
set(platform_os_srcs ${PROJECT_SOURCE_DIR}/src/platform/script_text.cpp ${PROJECT_SOURCE_DIR}/src/platform/bridge.cpp)
foreach(suffix ${SUIHENG_OS_SUFFIXES})
  file(GLOB found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/platform/*_${suffix}.cpp)
  # The window backend needs the GUI toolkit: it goes into suiheng_platform (gui.cmake).
  list(FILTER found EXCLUDE REGEX "/webview_[^/]*\\.cpp$")
  list(APPEND platform_os_srcs ${found})
endforeach()
add_library(suiheng_platform_os STATIC ${platform_os_srcs})
target_include_directories(suiheng_platform_os PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(suiheng_platform_os PUBLIC nlohmann_json::nlohmann_json Threads::Threads)
if(WIN32)
  target_link_libraries(suiheng_platform_os PUBLIC shell32 ole32 user32 advapi32)
endif()

file(GLOB_RECURSE app_logic_srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/app/*.cpp)
list(FILTER app_logic_srcs EXCLUDE REGEX "/app/(startup|main)\\.cpp$")
add_library(suiheng_app_logic STATIC ${app_logic_srcs})
target_link_libraries(suiheng_app_logic PUBLIC suiheng_core suiheng_platform_os)
target_compile_definitions(suiheng_app_logic PRIVATE
  SUIHENG_SOURCE_RESOURCES="${PROJECT_SOURCE_DIR}/resources")
