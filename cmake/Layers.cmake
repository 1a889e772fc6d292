# Layers that include only downwards, for the engine (LIB/) and the application (app/).
#
# vornel_layer(TARGET FOLDER [BY_FOLDER] [SUBFOLDERS names...] [LAYERS lower layers...]
#              [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
#
# FOLDER (under the current source folder) becomes the static library TARGET, with the files of
# its SUBFOLDERS (headers included by name): a part of the layer that a check keeps to itself
# (LIB/CMakeLists.txt). The library sees its own headers and those of the layers it links, and no
# other, so a file that includes a header of a layer above its own fails to build:
# - the engine's headers are included by name ("ImpValue.h"): the folder itself is the include
#   folder;
# - with BY_FOLDER, as in app/, by folder and name ("db/Datamodule.h"): the include folder is one
#   of the build tree's that holds a link named FOLDER to this folder alone, so "db/" resolves in
#   the layers that link db and nowhere else.
# Every header is also compiled on its own with the layer's view only: a header that reaches up,
# or leans on what its includers happen to include before it, fails there even when no source of
# its own layer includes it.
function(vornel_layer TARGET FOLDER)
  cmake_parse_arguments(L "BY_FOLDER" "" "SUBFOLDERS;LAYERS;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  if(L_BY_FOLDER AND L_SUBFOLDERS)
    message(FATAL_ERROR "vornel_layer(${TARGET}): SUBFOLDERS are for layers included by name")
  endif()
  set(SOURCE_FOLDER ${CMAKE_CURRENT_SOURCE_DIR}/${FOLDER})
  set(SOURCE_FOLDERS ${SOURCE_FOLDER})
  foreach(SUB ${L_SUBFOLDERS})
    list(APPEND SOURCE_FOLDERS ${SOURCE_FOLDER}/${SUB})
  endforeach()
  set(SOURCES)
  set(HEADERS)
  foreach(DIR ${SOURCE_FOLDERS})
    file(GLOB DIR_SOURCES CONFIGURE_DEPENDS ${DIR}/*.cpp ${DIR}/*.h)
    file(GLOB DIR_HEADERS CONFIGURE_DEPENDS ${DIR}/*.h)
    list(APPEND SOURCES ${DIR_SOURCES})
    list(APPEND HEADERS ${DIR_HEADERS})
  endforeach()
  add_library(${TARGET} STATIC ${SOURCES})
  if(L_BY_FOLDER)
    set(INCLUDE_FOLDER ${CMAKE_CURRENT_BINARY_DIR}/layers/${FOLDER})
    file(MAKE_DIRECTORY ${INCLUDE_FOLDER})
    file(CREATE_LINK ${SOURCE_FOLDER} ${INCLUDE_FOLDER}/${FOLDER} SYMBOLIC)
    set(HEADER_PREFIX "${FOLDER}/")
  else()
    set(INCLUDE_FOLDER ${SOURCE_FOLDER})
    set(HEADER_PREFIX "")
  endif()
  target_include_directories(${TARGET} PUBLIC ${INCLUDE_FOLDER})
  foreach(SUB ${L_SUBFOLDERS})
    target_include_directories(${TARGET} PUBLIC ${SOURCE_FOLDER}/${SUB})
  endforeach()
  target_link_libraries(${TARGET} PUBLIC ${L_LAYERS} ${L_PUBLIC_LIBS} PRIVATE ${L_PRIVATE_LIBS})

  set(CHECKS)
  foreach(HEADER ${HEADERS})
    get_filename_component(NAME ${HEADER} NAME)
    get_filename_component(STEM ${HEADER} NAME_WE)
    set(CHECK ${CMAKE_CURRENT_BINARY_DIR}/headers/${TARGET}/${STEM}.cpp)
    file(CONFIGURE OUTPUT ${CHECK} CONTENT "#include \"${HEADER_PREFIX}${NAME}\"\n" @ONLY)
    list(APPEND CHECKS ${CHECK})
  endforeach()
  add_library(${TARGET}_headers OBJECT ${CHECKS})
  target_link_libraries(${TARGET}_headers PRIVATE ${TARGET} ${L_PRIVATE_LIBS})
  set_target_properties(${TARGET}_headers PROPERTIES AUTOMOC OFF)
endfunction()
