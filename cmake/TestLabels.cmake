# Every test carries three labels, its kind, its side and its area, so that "ctest -L AREA" selects
# exactly one area. CTest takes the label given to -L as a pattern found anywhere in a label, so a
# label that lies inside another ("script" in "scripts") selects both: the configuration refuses it.

set(VORNEL_TEST_KINDS unit db gui golden fuzz e2e)
set(VORNEL_TEST_SIDES engine app)

# The labels of tests that gtest_discover_tests finds at build time, which the configuration
# cannot read from the tests themselves.
function(vornel_record_test_labels WHAT)
  string(JOIN "," ENTRY ${ARGN})
  set_property(GLOBAL APPEND PROPERTY VORNEL_RECORDED_TEST_LABELS "${WHAT}=${ENTRY}")
endfunction()

# Records the labels of the tests the current folder declares, once it has declared them all
# (a test's properties can be read only in its own folder).
function(vornel_check_folder_test_labels)
  cmake_language(DEFER CALL vornel_record_folder_test_labels)
endfunction()

function(vornel_record_folder_test_labels)
  get_property(TESTS DIRECTORY PROPERTY TESTS)
  foreach(TEST ${TESTS})
    get_property(LABELS TEST ${TEST} PROPERTY LABELS)
    vornel_record_test_labels(${TEST} ${LABELS})
  endforeach()
endfunction()

function(vornel_check_test_labels)
  vornel_record_folder_test_labels()
  get_property(ENTRIES GLOBAL PROPERTY VORNEL_RECORDED_TEST_LABELS)
  set(ALL_LABELS)
  string(JOIN "|" KIND_PATTERN ${VORNEL_TEST_KINDS})
  string(JOIN "|" SIDE_PATTERN ${VORNEL_TEST_SIDES})
  foreach(ENTRY ${ENTRIES})
    string(REGEX REPLACE "=.*" "" WHAT "${ENTRY}")
    string(REGEX REPLACE "^[^=]*=" "" LABELS "${ENTRY}")
    string(REPLACE "," ";" LABELS "${LABELS}")
    list(APPEND ALL_LABELS ${LABELS})
    # The cluster's start and stop are the fixture of the others, not tests of an area.
    if(LABELS STREQUAL "fixture")
      continue()
    endif()
    set(KINDS ${LABELS})
    list(FILTER KINDS INCLUDE REGEX "^(${KIND_PATTERN})$")
    set(SIDES ${LABELS})
    list(FILTER SIDES INCLUDE REGEX "^(${SIDE_PATTERN})$")
    set(AREAS ${LABELS})
    list(REMOVE_ITEM AREAS ${KINDS} ${SIDES})
    list(LENGTH KINDS NKINDS)
    list(LENGTH SIDES NSIDES)
    list(LENGTH AREAS NAREAS)
    if(NOT NKINDS EQUAL 1 OR NOT NSIDES EQUAL 1 OR NOT NAREAS EQUAL 1)
      message(FATAL_ERROR "Test ${WHAT} is labelled \"${LABELS}\": it needs one kind "
                          "(${KIND_PATTERN}), one side (${SIDE_PATTERN}) and one area.")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES ALL_LABELS)
  foreach(A ${ALL_LABELS})
    foreach(B ${ALL_LABELS})
      if(NOT A STREQUAL B)
        string(FIND "${B}" "${A}" AT)
        if(AT GREATER -1)
          message(FATAL_ERROR "The test label \"${A}\" lies inside \"${B}\": \"ctest -L ${A}\" "
                              "would select both. Name the folder or area for what it tests alone.")
        endif()
      endif()
    endforeach()
  endforeach()
endfunction()

# Included by the top folder: the check runs when it ends, after every folder below it.
cmake_language(DEFER CALL vornel_check_test_labels)
