# libqpdf for reading PDFs (the split), linked statically into the program. Defines tarvix_qpdf.
#
#   Windows builds: built from a qpdf source folder, TARVIX_QPDF_SOURCE, or on a Debian host
#   Debian's own source package fetched by scripts/fetch_source.sh; it needs zlib and
#   libjpeg (cmake/libjpeg-turbo.cmake).
#   Native builds (tests, benchmarks, fuzzing): the machine's libqpdf through pkg-config
#   (Debian: libqpdf-dev), the same release the Windows build compiles.

if(NOT WIN32)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(TARVIX_QPDF_PC REQUIRED IMPORTED_TARGET libqpdf)
  find_package(ZLIB REQUIRED)
  add_library(tarvix_qpdf INTERFACE)
  target_link_libraries(tarvix_qpdf INTERFACE PkgConfig::TARVIX_QPDF_PC ZLIB::ZLIB)
  message(STATUS "libqpdf: the installed library ${TARVIX_QPDF_PC_VERSION}")
  return()
endif()
