# libjpeg-turbo for Windows builds, linked statically: the libjpeg API (tarvix_jpeg, which libqpdf
# needs) and the TurboJPEG API (tarvix_turbojpeg), with SIMD when nasm is there.
#
# Source, first match wins: TARVIX_LIBJPEG_TURBO_SOURCE (an unpacked libjpeg-turbo folder), or
# on a Debian host Debian's own source package fetched by scripts/fetch_source.sh.
# Only the two static libraries are compiled (no tools, no tests); their headers and a
# libjpeg.pc go into ${TARVIX_JPEG_STAGE} for libqpdf's build to find.

include_guard(GLOBAL)
include(ExternalProject)
include(${CMAKE_CURRENT_LIST_DIR}/deb_source.cmake)

set(TARVIX_LIBJPEG_TURBO_SOURCE "" CACHE PATH "Unpacked libjpeg-turbo source folder (empty: fetch Debian's)")
tarvix_require_deb_source(libjpeg-turbo TARVIX_LIBJPEG_TURBO_SOURCE turbojpeg.h tarvixJpegSource)

set(TARVIX_JPEG_STAGE ${CMAKE_BINARY_DIR}/jpeg-stage)
file(MAKE_DIRECTORY ${TARVIX_JPEG_STAGE}/include ${TARVIX_JPEG_STAGE}/lib/pkgconfig)
file(WRITE ${TARVIX_JPEG_STAGE}/lib/pkgconfig/libjpeg.pc
     "prefix=${TARVIX_JPEG_STAGE}\nlibdir=\${prefix}/lib\nincludedir=\${prefix}/include\n\n"
     "Name: libjpeg\nDescription: libjpeg-turbo built for the program\nVersion: 2\n"
     "Libs: -L\${libdir} -ljpeg\nCflags: -I\${includedir}\n")

find_program(TARVIX_NASM nasm)
set(jpegBuild ${CMAKE_BINARY_DIR}/libjpeg-turbo-build)
set(jpegLibs ${TARVIX_JPEG_STAGE}/lib/libjpeg.a ${TARVIX_JPEG_STAGE}/lib/libturbojpeg.a)
ExternalProject_Add(tarvix_libjpeg_turbo_build
  SOURCE_DIR ${tarvixJpegSource}
  BINARY_DIR ${jpegBuild}
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE} -DCMAKE_BUILD_TYPE=Release
             -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=ON -DWITH_SIMD=$<IF:$<BOOL:${TARVIX_NASM}>,ON,OFF>
             -DCMAKE_ASM_NASM_COMPILER=${TARVIX_NASM} -DCMAKE_POSITION_INDEPENDENT_CODE=OFF
             -DCMAKE_INSTALL_PREFIX=${TARVIX_JPEG_STAGE}
  BUILD_COMMAND ${CMAKE_COMMAND} --build . --target jpeg-static turbojpeg-static
  INSTALL_COMMAND ${CMAKE_COMMAND} -E copy ${jpegBuild}/libjpeg.a ${jpegBuild}/libturbojpeg.a ${TARVIX_JPEG_STAGE}/lib
          COMMAND ${CMAKE_COMMAND} -E copy ${tarvixJpegSource}/jpeglib.h ${tarvixJpegSource}/jmorecfg.h
                  ${tarvixJpegSource}/jerror.h ${tarvixJpegSource}/turbojpeg.h ${jpegBuild}/jconfig.h
                  ${TARVIX_JPEG_STAGE}/include
  BUILD_BYPRODUCTS ${jpegLibs}
  USES_TERMINAL_BUILD ON)

add_library(tarvix_jpeg STATIC IMPORTED GLOBAL)
set_target_properties(tarvix_jpeg PROPERTIES IMPORTED_LOCATION ${TARVIX_JPEG_STAGE}/lib/libjpeg.a
                      INTERFACE_INCLUDE_DIRECTORIES ${TARVIX_JPEG_STAGE}/include)
add_dependencies(tarvix_jpeg tarvix_libjpeg_turbo_build)
add_library(tarvix_turbojpeg STATIC IMPORTED GLOBAL)
set_target_properties(tarvix_turbojpeg PROPERTIES IMPORTED_LOCATION ${TARVIX_JPEG_STAGE}/lib/libturbojpeg.a
                      INTERFACE_INCLUDE_DIRECTORIES ${TARVIX_JPEG_STAGE}/include)
add_dependencies(tarvix_turbojpeg tarvix_libjpeg_turbo_build)
include(${CMAKE_CURRENT_LIST_DIR}/notices.cmake)
tarvix_notice(NAME libjpeg-turbo SOURCE ${tarvixJpegSource} TEXTS LICENSE.md README.ijg LINKS ${jpegLibs})
message(STATUS "libjpeg-turbo: built from ${tarvixJpegSource}")
