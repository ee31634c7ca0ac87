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

# The same for the changelog: a new version needs its entry on top.
set(TVX_CHANGELOG ${PROJECT_SOURCE_DIR}/docs/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${TVX_CHANGELOG})
file(STRINGS ${TVX_CHANGELOG} tvx_changelog_top LIMIT_COUNT 1)
if(NOT tvx_changelog_top MATCHES "^tarvex \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "docs/changelog does not begin with the entry of ${PROJECT_VERSION}: ${tvx_changelog_top}")
endif()

# Who answers for the package: a name and an address, as Debian wants them.
set(TVX_MAINTAINER "The tarvex authors <maintainers@users.noreply.c-seed-ed2ae0f5.example>")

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
  install(FILES ${TVX_CHANGELOG} DESTINATION ${CMAKE_INSTALL_DOCDIR})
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
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TVX_MAINTAINER}")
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

  # Debian wants manual pages and the changelog gzipped, while a plain
  # `cmake --install` keeps them as they are; so the .deb's copies are
  # compressed in CPack's staging tree.
  set(TVX_GZIP_MAN_PAGES ${PROJECT_BINARY_DIR}/GzipManPages.cmake)
  file(WRITE ${TVX_GZIP_MAN_PAGES} [=[
file(GLOB_RECURSE pages "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*.1"
     "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/changelog")
foreach(page IN LISTS pages)
  # -n leaves out the time stamp, so that the same page gives the same package.
  execute_process(COMMAND gzip -9nf "${page}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()
]=])
  set(CPACK_PRE_BUILD_SCRIPTS ${TVX_GZIP_MAN_PAGES})
endif()

include(CPack)
