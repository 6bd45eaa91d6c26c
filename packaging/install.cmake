# `cmake --install`: a relocatable layout. lib/quillmark/ holds the program, quillmark-cmd and apps/,
# exactly the tree of the build folder; bin/quillmark is a relative link to the program, which finds
# its tools through its own resolved path. Desktop entry, icon and AppStream metadata go to share/.
set(QM_APP_ID org.quillmark.Quillmark)
set(QM_INSTALL_APPDIR lib/quillmark)

if(TARGET quillmark)
  install(TARGETS quillmark RUNTIME DESTINATION ${QM_INSTALL_APPDIR})
  # The windows, which the program loads from its own folder.
  install(TARGETS quillmark_window LIBRARY DESTINATION ${QM_INSTALL_APPDIR}
          PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  # The link is made in the build folder and installed as a link.
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/install-bin)
  file(CREATE_LINK ../${QM_INSTALL_APPDIR}/quillmark ${CMAKE_BINARY_DIR}/install-bin/quillmark SYMBOLIC)
  install(FILES ${CMAKE_BINARY_DIR}/install-bin/quillmark DESTINATION bin)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/${QM_APP_ID}.desktop DESTINATION share/applications)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/${QM_APP_ID}.metainfo.xml DESTINATION share/metainfo)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/${QM_APP_ID}.svg DESTINATION share/icons/hicolor/scalable/apps)
endif()
if(TARGET quillmark-cmd)
  install(TARGETS quillmark-cmd RUNTIME DESTINATION ${QM_INSTALL_APPDIR})
endif()
# apps/ as the build laid it out (the tools' names and folders are what the batch lines call).
install(DIRECTORY ${QM_APPS_DIR}/ DESTINATION ${QM_INSTALL_APPDIR}/apps USE_SOURCE_PERMISSIONS)

# A Debian package: `cpack -G DEB` in the build folder.
set(CPACK_PACKAGE_NAME quillmark)
set(CPACK_PACKAGE_VENDOR "The Quillmark developers")
set(CPACK_PACKAGE_CONTACT "The Quillmark developers <quillmark@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "prepares video conversions for a handheld player's PMP format")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
# The shared libraries the programs link (Qt, the codec libraries of the tools) are found by
# dpkg-shlibdeps; named here is what it cannot see: the information library, opened when first used, the
# encoder and player the batch files call, the toolkit's display plugins, and xdg-open for the preview
# and the code page charts.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libmediainfo0v5, mencoder, mplayer, qt6-qpa-plugins, xdg-utils")
set(CPACK_PACKAGE_DESCRIPTION
    "Quillmark prepares conversions of video files and DVD titles into the PMP container of a handheld player. It writes batch files that its own interpreter, quillmark-cmd, runs with mencoder and the tools installed beside the program.")
include(CPack)
