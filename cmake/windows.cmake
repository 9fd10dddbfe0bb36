# Dependencies of the Windows build: zlib from Debian's MinGW package, expat, libzip, ISA-L,
# libxlsxwriter, SQLite, nlohmann-json and GoogleTest from the prefix tools/windows/deps.sh fills
# (SUIHENG_WIN_DEPS), and Windows' own libraries for ODBC, HTTP, the registry and the shell.
if(NOT SUIHENG_WIN_DEPS OR NOT EXISTS ${SUIHENG_WIN_DEPS}/lib/libzip.a)
  message(FATAL_ERROR "SUIHENG_WIN_DEPS must name the prefix tools/windows/deps.sh built")
endif()
set(deps ${SUIHENG_WIN_DEPS})

function(suiheng_static_dep name lib)
  add_library(${name} STATIC IMPORTED GLOBAL)
  set_target_properties(${name} PROPERTIES IMPORTED_LOCATION ${deps}/lib/${lib}
                        INTERFACE_INCLUDE_DIRECTORIES ${deps}/include)
  if(ARGN)
    set_target_properties(${name} PROPERTIES INTERFACE_LINK_LIBRARIES "${ARGN}")
  endif()
endfunction()

find_package(ZLIB REQUIRED)
suiheng_static_dep(win::expat libexpat.a)
set_property(TARGET win::expat PROPERTY INTERFACE_COMPILE_DEFINITIONS XML_STATIC)
suiheng_static_dep(win::zip libzip.a ZLIB::ZLIB bcrypt advapi32)
suiheng_static_dep(win::isal libisal.a)
suiheng_static_dep(win::xlsxwriter libxlsxwriter.a ZLIB::ZLIB)
suiheng_static_dep(win::sqlite3 libsqlite3.a)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${deps}/include)

set(SUIHENG_INTAKE_LIBS ZLIB::ZLIB win::isal win::expat win::zip odbc32)
set(SUIHENG_ANALYSIS_LIBS win::xlsxwriter winhttp advapi32)
set(SUIHENG_HISTORY_LIBS win::sqlite3)

# Tests link GoogleTest from the same prefix.
set(GTest_DIR ${deps}/lib/cmake/GTest)

# Every executable carries the application manifest (UTF-8 code page, per-monitor DPI awareness,
# Windows 10/11): compiled once here and linked into each, tests and benchmarks included.
set(manifest_obj ${CMAKE_BINARY_DIR}/suiheng_manifest.o)
execute_process(COMMAND ${CMAKE_RC_COMPILER} -O coff -i ${CMAKE_CURRENT_LIST_DIR}/windows/manifest.rc -o ${manifest_obj}
                WORKING_DIRECTORY ${CMAKE_CURRENT_LIST_DIR}/windows RESULT_VARIABLE rc_result)
if(NOT rc_result EQUAL 0)
  message(FATAL_ERROR "windres could not compile the application manifest")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${CMAKE_CURRENT_LIST_DIR}/windows/manifest.rc ${CMAKE_CURRENT_LIST_DIR}/windows/suiheng.manifest)
string(APPEND CMAKE_EXE_LINKER_FLAGS " ${manifest_obj}")
