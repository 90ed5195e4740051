# Installing the renderer (cmake --install) and its Debian package (cpack),
# and the tests of both and of the plug-in's release zip (scripts/package).
include(GNUInstallDirs)

install(TARGETS vistrace-render vistrace-view RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/packaging/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(VISTRACE_MAINTAINER "vistrace developers <vistrace@invalid>" CACHE STRING
  "Maintainer named in the Debian package")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vistrace)
set(CPACK_PACKAGE_VENDOR "the vistrace developers")
set(CPACK_PACKAGE_CONTACT ${VISTRACE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "waveform monitor and vectorscope renderer for video frames")
set(CPACK_PACKAGE_DESCRIPTION
  "vistrace-render runs the vistrace video-filter plug-in (vadi, the waveform
monitor and vectorscope) on Y4M streams, PNG images or built-in test patterns
and writes the monitor as PNG files or a Y4M stream, with optional per-frame
level figures (JSON Lines or CSV). Feed it any video through
ffmpeg -f yuv4mpegpipe. vistrace-view shows the same monitor of a video file
in a web browser, with the band dragged on the picture and graphs of the
band's figures across the clip. MIT License.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends from the libraries the binary links, whatever links them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS ffmpeg)
set(CPACK_SOURCE_GENERATOR "")
include(CPack)

add_test(NAME render_version COMMAND vistrace-render --version)
set_tests_properties(render_version PROPERTIES
  PASS_REGULAR_EXPRESSION "^vistrace-render ${PROJECT_VERSION}\nCopyright")
add_test(NAME view_version COMMAND vistrace-view --version)
set_tests_properties(view_version PROPERTIES
  PASS_REGULAR_EXPRESSION "^vistrace-view ${PROJECT_VERSION}\nCopyright")
# A release tag that disagrees with the project version stops the configuration.
add_test(NAME release_tag_must_match_version
  COMMAND ${CMAKE_COMMAND} -S ${PROJECT_SOURCE_DIR} -B ${CMAKE_CURRENT_BINARY_DIR}/release-tag-check
    -DVISTRACE_RELEASE_TAG=v0.0.0-other)
set_tests_properties(release_tag_must_match_version PROPERTIES
  PASS_REGULAR_EXPRESSION "tagged v0.0.0-other but the project version is ${PROJECT_VERSION}")
# The packages are tested once, from the plain build, not again under the sanitizers.
if(NOT VISTRACE_SANITIZE)
  add_test(NAME debian_package
    COMMAND bash ${PROJECT_SOURCE_DIR}/tests/package/debian_package_test.sh
      ${PROJECT_BINARY_DIR} ${PROJECT_VERSION} ${CMAKE_CURRENT_BINARY_DIR}/debian-package)
  set_tests_properties(debian_package PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
  add_test(NAME release_zip
    COMMAND bash ${PROJECT_SOURCE_DIR}/tests/package/release_zip_test.sh
      ${PROJECT_SOURCE_DIR} ${PROJECT_VERSION} ${CMAKE_CURRENT_BINARY_DIR}/release-zip)
  set_tests_properties(release_zip PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 600)
endif()
