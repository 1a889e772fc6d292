# The importer's own files (LIB/zukImporter/importer/: the importer, its parts, the loader, the
# run, the cells, the helpers and the scripts bridge) are the only sources that include their
# headers. The rest of the engine (the filter model, the conversions, the lower layers) and the
# hosts (the application, the test tools) use the importer through TImporter.h alone, so that
# what the engine keeps inside can change without them. The engine's own tests are not hosts:
# they drive the parts themselves.
#
#   cmake -DSOURCE_DIR=<the repository> -P importer-includes.cmake

cmake_minimum_required(VERSION 3.25)

set(INTERNAL_DIR "${SOURCE_DIR}/LIB/zukImporter/importer")
if(NOT IS_DIRECTORY "${INTERNAL_DIR}")
  message(FATAL_ERROR "usage: cmake -DSOURCE_DIR=<repository> -P ${CMAKE_CURRENT_LIST_FILE}")
endif()

file(GLOB internal RELATIVE "${INTERNAL_DIR}" "${INTERNAL_DIR}/*.h")
if(NOT internal)
  message(FATAL_ERROR "no header found under ${INTERNAL_DIR}")
endif()

file(GLOB_RECURSE outside RELATIVE "${SOURCE_DIR}"
     "${SOURCE_DIR}/LIB/*.h" "${SOURCE_DIR}/LIB/*.cpp"
     "${SOURCE_DIR}/app/*.h" "${SOURCE_DIR}/app/*.cpp"
     "${SOURCE_DIR}/tests/tools/*.h" "${SOURCE_DIR}/tests/tools/*.cpp")
list(FILTER outside EXCLUDE REGEX "^LIB/zukImporter/importer/")
list(SORT outside)

set(faults "")
foreach(file IN LISTS outside)
  file(STRINGS "${SOURCE_DIR}/${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS lines)
    if(line MATCHES "#[ \t]*include[ \t]*\"([^\"]+)\"")
      get_filename_component(name "${CMAKE_MATCH_1}" NAME)
      if(name IN_LIST internal)
        list(APPEND faults "${file} includes ${name}")
      endif()
    endif()
  endforeach()
endforeach()

list(LENGTH outside count)
if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "a file outside the importer includes one of its headers:\n  ${text}\n"
                      "Outside LIB/zukImporter/importer/, use TImporter.h and the filter model.")
endif()
message(STATUS "${count} files outside the importer include none of its headers")
