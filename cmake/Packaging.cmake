# Installation and packages: a .zip of the Windows build, a .deb of the POSIX
# build. Both come from the same install rules, so `cmake --install` and the
# packages cannot drift apart.
include(GNUInstallDirs)

# The manual page stays a source of its own (man -l docs/tarvex.1 reads it),
# so its title is checked against the release that project() names: a new
# version fails the configure until the page says it too.
set(TVX_MAN_PAGE ${PROJECT_SOURCE_DIR}/docs/tarvex.1)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${TVX_MAN_PAGE})
file(STRINGS ${TVX_MAN_PAGE} tvx_man_title REGEX "^\\.TH ")
set(tvx_release "tarvex ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}")
string(FIND "${tvx_man_title}" "\"${tvx_release}\"" tvx_release_at)
if(tvx_release_at EQUAL -1)
  message(FATAL_ERROR "docs/tarvex.1 does not name \"${tvx_release}\" in its title: ${tvx_man_title}")
endif()

install(TARGETS tarvex RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(WIN32)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
          DESTINATION .)
else()
  install(FILES ${TVX_MAN_PAGE}
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  # Debian expects every package to carry its licence under this name.
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE
          DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)
endif()

set(CPACK_PACKAGE_NAME tarvex)
# CPack would stop at the third number; the fourth is part of the version.
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The tarvex authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "list files and directories by owner")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
# A source package would otherwise sweep up the build trees and the history.
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build/" "/build-[^/]*/")

if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The tarvex authors")
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
      "tarvex lists the files and directories whose owner is one of the\n"
      "accounts named on its command line, or is not that account. Path\n"
      "patterns come from the command line or standard input; it can recurse\n"
      "into subdirectories and end with a summary line.")
  find_program(TVX_DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(TVX_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libgcc-s1, libstdc++6")
  endif()

  # Debian wants manual pages gzipped, while a plain `cmake --install` keeps
  # the page as it is; so the .deb's copy is compressed in CPack's staging tree.
  set(TVX_GZIP_MAN_PAGES ${PROJECT_BINARY_DIR}/GzipManPages.cmake)
  file(WRITE ${TVX_GZIP_MAN_PAGES} [=[
file(GLOB_RECURSE pages "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*.1")
foreach(page IN LISTS pages)
  # -n leaves out the time stamp, so that the same page gives the same package.
  execute_process(COMMAND gzip -9nf "${page}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()
]=])
  set(CPACK_PRE_BUILD_SCRIPTS ${TVX_GZIP_MAN_PAGES})
endif()

include(CPack)
