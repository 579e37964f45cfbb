# Debian's source package of a library, as the machine's release carries it, fetched once per
# checkout by scripts/fetch_source.sh into build/deb-src.
include_guard(GLOBAL)

# tarvix_fetch_deb_source(PACKAGE OUT_VAR): OUT_VAR becomes the unpacked folder, or stays empty
# when the fetch failed (the caller decides whether that is fatal).
function(tarvix_fetch_deb_source package outVar)
  execute_process(COMMAND ${PROJECT_SOURCE_DIR}/scripts/fetch_source.sh --root ${PROJECT_SOURCE_DIR}/build/deb-src ${package}
                  OUTPUT_VARIABLE fetched OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE fetchResult)
  string(REGEX REPLACE ".*\n" "" fetched "${fetched}")
  if(fetchResult EQUAL 0 AND IS_DIRECTORY "${fetched}")
    set(${outVar} "${fetched}" PARENT_SCOPE)
  else()
    message(WARNING "scripts/fetch_source.sh ${package} failed (${fetchResult})")
    set(${outVar} "" PARENT_SCOPE)
  endif()
endfunction()

# tarvix_require_deb_source(PACKAGE CACHE_VAR MARKER OUT_VAR): OUT_VAR becomes the folder CACHE_VAR
# names, or else the fetched one; configuring stops when there is none or MARKER (a file every
# source of the package has) is not in it.
function(tarvix_require_deb_source package cacheVar marker outVar)
  set(folder "${${cacheVar}}")
  if(NOT folder)
    tarvix_fetch_deb_source(${package} folder)
    if(NOT folder)
      message(FATAL_ERROR "No ${package} source: set ${cacheVar}")
    endif()
  endif()
  if(NOT EXISTS "${folder}/${marker}")
    message(FATAL_ERROR "No ${package} source in ${folder}")
  endif()
  set(${outVar} "${folder}" PARENT_SCOPE)
endfunction()
