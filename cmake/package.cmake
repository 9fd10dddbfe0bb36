# Linux release package: `cpack` in the build folder writes suiheng_<version>_amd64.deb.
# The programs live in /usr/lib/suiheng beside their resource folder (they find it next to the
# executable); /usr/bin holds links to them.
if(WIN32)
  return()
endif()

include(GNUInstallDirs)
set(pkg_lib lib/suiheng)

install(TARGETS suiheng-cli RUNTIME DESTINATION ${pkg_lib})
install(CODE "file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin\")")
install(CODE "execute_process(COMMAND ${CMAKE_COMMAND} -E create_symlink ../${pkg_lib}/suiheng-cli
                              \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/suiheng-cli\")")
if(TARGET suiheng)
  install(TARGETS suiheng RUNTIME DESTINATION ${pkg_lib})
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/ DESTINATION ${pkg_lib}/resources)
  install(CODE "execute_process(COMMAND ${CMAKE_COMMAND} -E create_symlink ../${pkg_lib}/suiheng
                                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/suiheng\")")
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/linux/suiheng.desktop DESTINATION share/applications)
  install(FILES ${PROJECT_SOURCE_DIR}/resources/穗衡_logo_512.png
          DESTINATION share/icons/hicolor/512x512/apps RENAME suiheng.png)
endif()
# The sample books, for a first look without one's own exports.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION share/suiheng/示例账本)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME suiheng)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT "穗衡 <feedback@suiheng.app>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "穗衡：把财务软件导出的表格变成本机看板")
set(CPACK_PACKAGE_DESCRIPTION
    "读取财务/ERP 软件导出的 Excel 表格，识别报表类型，生成自包含的 HTML 经营看板，在自己的窗口里显示。所有数据只在本机处理。")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # suiheng_<version>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# Library dependencies come from the binaries themselves (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The table export opens workbooks; the window needs its fonts for Chinese text.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk, xdg-utils")
set(CPACK_STRIP_FILES ON)
include(CPack)
