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
  target_compile_definitions(tarvix_qpdf INTERFACE POINTERHOLDER_TRANSITION=4)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # clang 14 in C++20 mode rejects the library's JSON.hh (a vector of the class inside the
    # class); the one file that includes its headers is C++17 anyway.
    set_source_files_properties(${PROJECT_SOURCE_DIR}/src/pdf/pdf_extract.cpp PROPERTIES COMPILE_OPTIONS -std=c++17)
  endif()
  message(STATUS "libqpdf: the installed library ${TARVIX_QPDF_PC_VERSION}")
  return()
endif()

include(ExternalProject)
include(${CMAKE_CURRENT_LIST_DIR}/deb_source.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/libjpeg-turbo.cmake)

set(TARVIX_QPDF_SOURCE "" CACHE PATH "Unpacked qpdf source folder (empty: fetch Debian's)")
tarvix_require_deb_source(qpdf TARVIX_QPDF_SOURCE include/qpdf/QPDF.hh tarvixQpdfSource)

# zlib for MinGW: Debian's libz-mingw-w64-dev (static libz.a next to the import library).
find_path(TARVIX_MINGW_ZLIB_INCLUDE zlib.h)
find_library(TARVIX_MINGW_ZLIB NAMES libz.a z)
if(NOT TARVIX_MINGW_ZLIB_INCLUDE OR NOT TARVIX_MINGW_ZLIB)
  message(FATAL_ERROR "zlib for the target not found (Debian: libz-mingw-w64-dev)")
endif()
get_filename_component(zlibLibDir ${TARVIX_MINGW_ZLIB} DIRECTORY)

set(qpdfBuild ${CMAKE_BINARY_DIR}/qpdf-build)
if(MSVC)
  set(qpdfForceInclude /FIcstdint)
else()
  set(qpdfForceInclude "-include cstdint")
endif()
set(qpdfLib ${qpdfBuild}/libqpdf/libqpdf.a)
# pkg-config sees only the target's folders, so the host's /usr/include never reaches the
# library's compile. rijndael.h uses uint32_t without including <cstdint>, which GCC 12's
# headers no longer bring in.
ExternalProject_Add(tarvix_qpdf_build
  SOURCE_DIR ${tarvixQpdfSource}
  BINARY_DIR ${qpdfBuild}
  CONFIGURE_COMMAND ${CMAKE_COMMAND} -E env
      PKG_CONFIG_LIBDIR=${TARVIX_JPEG_STAGE}/lib/pkgconfig:${zlibLibDir}/pkgconfig PKG_CONFIG_PATH=
      ${CMAKE_COMMAND} -G ${CMAKE_GENERATOR} -S ${tarvixQpdfSource} -B ${qpdfBuild}
      -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE} -DCMAKE_BUILD_TYPE=Release
      "-DCMAKE_CXX_FLAGS=${qpdfForceInclude}" -DBUILD_SHARED_LIBS=OFF -DBUILD_STATIC_LIBS=ON
      -DUSE_IMPLICIT_CRYPTO=OFF -DREQUIRE_CRYPTO_NATIVE=ON -DBUILD_DOC=OFF -DINSTALL_EXAMPLES=OFF
  BUILD_COMMAND ${CMAKE_COMMAND} --build . --target libqpdf
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${qpdfLib}
  DEPENDS tarvix_libjpeg_turbo_build
  USES_TERMINAL_BUILD ON)

add_library(tarvix_qpdf INTERFACE)
target_include_directories(tarvix_qpdf SYSTEM INTERFACE ${tarvixQpdfSource}/include ${TARVIX_MINGW_ZLIB_INCLUDE})
target_link_libraries(tarvix_qpdf INTERFACE ${qpdfLib} tarvix_jpeg ${TARVIX_MINGW_ZLIB})
add_dependencies(tarvix_qpdf tarvix_qpdf_build)
include(${CMAKE_CURRENT_LIST_DIR}/notices.cmake)
tarvix_notice(NAME qpdf SOURCE ${tarvixQpdfSource} TEXTS LICENSE.txt NOTICE.md LINKS ${qpdfLib})
tarvix_notice(NAME zlib PACKAGE_OF ${TARVIX_MINGW_ZLIB})
message(STATUS "libqpdf: built from ${tarvixQpdfSource}")
# Smart pointers only, as the library's newer releases have them.
target_compile_definitions(tarvix_qpdf INTERFACE POINTERHOLDER_TRANSITION=4)
