# Installing KTR on Linux (cmake --install, GNUInstallDirs) and its Debian package (CPack DEB).
# The program itself is installed by app/CMakeLists.txt; this adds what a desktop expects of an
# application: the launcher, its AppStream description, the icon theme entries, the manual page.

include(GNUInstallDirs)

if(UNIX AND NOT APPLE)
  set(ktr_packaging "${PROJECT_SOURCE_DIR}/packaging")
  set(ktr_generated "${PROJECT_BINARY_DIR}/packaging")

  # The screenshot's size, which AppStream wants beside its address: from the PNG's header.
  set(ktr_screenshot "${PROJECT_SOURCE_DIR}/docs/ktr-search-window.png")
  file(READ "${ktr_screenshot}" ktr_png_size OFFSET 16 LIMIT 8 HEX)
  string(SUBSTRING "${ktr_png_size}" 0 8 ktr_png_width)
  string(SUBSTRING "${ktr_png_size}" 8 8 ktr_png_height)
  math(EXPR KTR_SCREENSHOT_WIDTH "0x${ktr_png_width}")
  math(EXPR KTR_SCREENSHOT_HEIGHT "0x${ktr_png_height}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${ktr_screenshot}")

  configure_file("${ktr_packaging}/ktr.desktop.in" "${ktr_generated}/${KTR_APP_ID}.desktop" @ONLY)
  configure_file("${ktr_packaging}/ktr.metainfo.xml.in"
                 "${ktr_generated}/${KTR_APP_ID}.metainfo.xml" @ONLY)
  configure_file("${ktr_packaging}/ktr.1.in" "${ktr_generated}/ktr.1" @ONLY)
  configure_file("${ktr_packaging}/copyright.in" "${ktr_generated}/copyright" @ONLY)
  configure_file("${ktr_packaging}/changelog.Debian.in" "${ktr_generated}/changelog.Debian" @ONLY)

  # Debian installs manual pages and changelogs compressed, without a time stamp (gzip -n), so
  # the same sources give the same package.
  find_program(KTR_GZIP gzip REQUIRED)
  set(ktr_compressed)
  foreach(file ktr.1 changelog.Debian)
    add_custom_command(OUTPUT "${ktr_generated}/${file}.gz"
                       COMMAND "${KTR_GZIP}" -9nc "${ktr_generated}/${file}" > "${ktr_generated}/${file}.gz"
                       DEPENDS "${ktr_generated}/${file}"
                       COMMENT "Compressing ${file}")
    list(APPEND ktr_compressed "${ktr_generated}/${file}.gz")
  endforeach()
  add_custom_target(ktr_packaging_data ALL DEPENDS ${ktr_compressed})

  install(FILES "${ktr_generated}/${KTR_APP_ID}.desktop"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
  install(FILES "${ktr_generated}/${KTR_APP_ID}.metainfo.xml"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
  install(FILES "${ktr_packaging}/icons/ktr.svg"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps"
          RENAME "${KTR_APP_ID}.svg")
  foreach(size IN LISTS KTR_ICON_SIZES)
    install(FILES "${ktr_packaging}/icons/ktr-${size}.png"
            DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps"
            RENAME "${KTR_APP_ID}.png")
  endforeach()
  install(FILES "${ktr_generated}/ktr.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
  install(FILES "${ktr_generated}/copyright" "${ktr_generated}/changelog.Debian.gz"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/ktr")
endif()

# The Debian package (scripts/package-deb builds it): cpack -G DEB in the build folder.
set(CPACK_PACKAGE_NAME ktr)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "${KTR_AUTHOR_NAME}")
set(CPACK_PACKAGE_CONTACT "${KTR_AUTHOR_NAME} <${KTR_AUTHOR_EMAIL}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "find text in the files of a folder tree")
set(CPACK_PACKAGE_DESCRIPTION
    "KTR lists every line that holds a keyword in the files below a folder whose
names match a wildcard, with the line, the column and the file's path. A
double-click opens the file in a viewer with the occurrence selected, where it
can be edited and saved back. Keywords are plain text, whole words or PCRE2
regular expressions; wildcards can be joined by logical operators; files are
read in the encoding they were written in, legacy Japanese, Chinese, Korean
and European encodings included.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The Qt 6, ICU and PCRE2 libraries the program links, as dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Not a library dependency: the windows' captions are Japanese and draw as boxes without a CJK
# font.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-noto-cjk")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
