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
