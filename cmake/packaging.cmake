# Release packages: a Debian package and a .tar.gz on Linux, a .zip for Windows.
# `cpack` in the build directory makes the ones of the platform built for.
set(CPACK_PACKAGE_NAME opforge)
set(CPACK_PACKAGE_VENDOR "opforge maintainers")
set(CPACK_PACKAGE_CONTACT "opforge maintainers <maintainers@opforge.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "compiler of x86 instruction-set descriptions into debugger tables")
set(CPACK_PACKAGE_DESCRIPTION "\
opforge compiles three hand-edited text files that describe an x86 instruction
set into quorvane.inc, the assembler include file with every table of a
debugger's line assembler and disassembler, and keeps the previous include file
as the one backup. The package holds the shipped x86 instruction set and the
format reference.")
set(CPACK_STRIP_FILES ON)
set(CPACK_VERBATIM_VARIABLES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME opforge-${PROJECT_VERSION}-windows-x86_64)
else()
  set(CPACK_GENERATOR DEB TGZ)
  set(CPACK_PACKAGE_FILE_NAME opforge-${PROJECT_VERSION}-linux-x86_64)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION devel)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # Depends from the libraries the programs link (dpkg-shlibdeps).
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # Debian wants manual pages and the changelog compressed, and lean programs.
  set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian_staging.cmake)
endif()

install(FILES packaging/copyright packaging/changelog DESTINATION ${CMAKE_INSTALL_DOCDIR})

include(CPack)
