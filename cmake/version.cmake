# The one version of the project: PROJECT_VERSION, shown by vistrace-render
# --version, in the DLL's version resource and in the plug-in's information
# text. A release tag v<version> on the commit must agree with it.
set(VISTRACE_COPYRIGHT "Copyright (c) 2026 the vistrace developers")
set(VISTRACE_LICENCE "MIT License")  # the text is LICENSE
set(VISTRACE_RELEASE_TAG "" CACHE STRING
  "Release tag of the commit being built (v<version>); found with git when empty")

if(NOT VISTRACE_RELEASE_TAG AND EXISTS ${PROJECT_SOURCE_DIR}/.git)
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} describe --tags --exact-match --match "v[0-9]*" HEAD
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      OUTPUT_VARIABLE vistrace_head_tag OUTPUT_STRIP_TRAILING_WHITESPACE
      ERROR_QUIET RESULT_VARIABLE vistrace_describe_status)
    if(vistrace_describe_status EQUAL 0)
      set(VISTRACE_RELEASE_TAG ${vistrace_head_tag})
    endif()
  endif()
endif()
if(VISTRACE_RELEASE_TAG AND NOT VISTRACE_RELEASE_TAG STREQUAL "v${PROJECT_VERSION}")
  message(FATAL_ERROR "The commit is tagged ${VISTRACE_RELEASE_TAG} but the project version is "
                      "${PROJECT_VERSION}: set the version in project() to match, or tag v${PROJECT_VERSION}")
endif()

set(VISTRACE_GENERATED_DIR ${PROJECT_BINARY_DIR}/generated)
configure_file(${PROJECT_SOURCE_DIR}/cmake/vistrace_version.h.in ${VISTRACE_GENERATED_DIR}/vistrace_version.h @ONLY)
include_directories(${VISTRACE_GENERATED_DIR})
