# The third-party notices that every copy of the Windows program carries: THIRD-PARTY-NOTICES.txt
# beside the exe, in the installer and in the portable zip. The libraries' cmake files declare
# where each one's license texts are; the build assembles the file from those very sources and
# packages (cmake/notices_build.cmake), after checking the linker's map: every archive and object
# the exe was linked from must be ours or covered by a declaration, or the build fails.
include_guard(GLOBAL)

# tarvix_notice(NAME <name> SOURCE <folder> TEXTS <file>... LINKS <archive>...)
#   A library built here from an unpacked Debian source package: its version comes from the
#   folder's debian/changelog, its texts are the listed upstream files that exist there followed
#   by debian/copyright. It covers the LINKS (paths or generator expressions).
# tarvix_notice(NAME <name> PACKAGE_OF <file> [NO_NOTICE])
#   A prebuilt library from the installed Debian package that owns <file>: version from dpkg,
#   text the package's copyright file; it covers every file of that package. NO_NOTICE: covered,
#   but its license asks for no notice in a binary (say why at the call).
function(tarvix_notice)
  cmake_parse_arguments(PARSE_ARGV 0 arg "NO_NOTICE" "NAME;SOURCE;PACKAGE_OF" "TEXTS;LINKS")
  if(NOT arg_NAME OR (NOT arg_SOURCE AND NOT arg_PACKAGE_OF))
    message(FATAL_ERROR "tarvix_notice: NAME and SOURCE or PACKAGE_OF are needed")
  endif()
  get_property(index GLOBAL PROPERTY TARVIX_NOTICE_COUNT)
  if(NOT index)
    set(index 0)
  endif()
  if(arg_PACKAGE_OF)
    # Lexically normal (no "..") so that dpkg finds it under the name it was installed as.
    get_filename_component(arg_PACKAGE_OF "${arg_PACKAGE_OF}" ABSOLUTE)
  endif()
  set(entry "set(notice_${index}_name [==[${arg_NAME}]==])\n")
  foreach(field SOURCE TEXTS LINKS PACKAGE_OF NO_NOTICE)
    string(TOLOWER ${field} key)
    string(APPEND entry "set(notice_${index}_${key} [==[${arg_${field}}]==])\n")
  endforeach()
  set_property(GLOBAL APPEND_STRING PROPERTY TARVIX_NOTICE_MANIFEST "${entry}")
  math(EXPR index "${index} + 1")
  set_property(GLOBAL PROPERTY TARVIX_NOTICE_COUNT ${index})
  if(arg_SOURCE)
    foreach(file debian/changelog debian/copyright ${arg_TEXTS})
      if(EXISTS "${arg_SOURCE}/${file}")
        set_property(GLOBAL APPEND PROPERTY TARVIX_NOTICE_DEPENDS "${arg_SOURCE}/${file}")
      endif()
    endforeach()
  else()
    set_property(GLOBAL APPEND PROPERTY TARVIX_NOTICE_DEPENDS "${arg_PACKAGE_OF}")
  endif()
endfunction()

# tarvix_third_party_notices(<exe target> OUTPUT <file> OWN <target>...): links the exe with a map,
# and builds OUTPUT from it (part of every build). OWN: this project's own libraries in the exe.
function(tarvix_third_party_notices exe)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "OUTPUT" "OWN")
  set(map ${CMAKE_BINARY_DIR}/${exe}.map)
  target_link_options(${exe} PRIVATE -Wl,-Map=${map})
  get_property(count GLOBAL PROPERTY TARVIX_NOTICE_COUNT)
  get_property(entries GLOBAL PROPERTY TARVIX_NOTICE_MANIFEST)
  get_property(depends GLOBAL PROPERTY TARVIX_NOTICE_DEPENDS)
  set(own "${CMAKE_BINARY_DIR}/CMakeFiles/${exe}.dir")
  foreach(target ${arg_OWN})
    list(APPEND own "$<TARGET_FILE:${target}>")
  endforeach()
  set(manifest ${CMAKE_BINARY_DIR}/notices-manifest.cmake)
  set(product "Tarvix Tool ${PROJECT_VERSION} ($<TARGET_FILE_NAME:${exe}>)")
  file(GENERATE OUTPUT ${manifest} CONTENT
       "set(notice_count ${count})\n${entries}set(own_links [==[${own}]==])\nset(product [==[${product}]==])\n")
  add_custom_command(
    OUTPUT ${arg_OUTPUT}
    COMMAND ${CMAKE_COMMAND} -DMANIFEST=${manifest} -DMAP=${map} -DBINARY_DIR=${CMAKE_BINARY_DIR}
            -DOUTPUT=${arg_OUTPUT} -P ${PROJECT_SOURCE_DIR}/cmake/notices_build.cmake
    DEPENDS ${exe} ${manifest} ${depends} ${PROJECT_SOURCE_DIR}/cmake/notices_build.cmake
    COMMENT "Checking the linked libraries and writing ${arg_OUTPUT}"
    VERBATIM)
  add_custom_target(third_party_notices ALL DEPENDS ${arg_OUTPUT})
endfunction()
