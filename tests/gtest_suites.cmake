# cmake -D EXE=<program> -D OUT=<file> [-D RUNNER=<command>] -P gtest_suites.cmake
#
# Lists the tests of a GoogleTest program and writes OUT, a CTest file with
# one test per test suite: the suite's tests run one after the other in one
# process, and the CTest test is named "Suite.*" (a suite of more than ten
# tests in parts, "Suite.*[1/3]" ...: CTest keeps the times of tests whose
# names hold no space).  A suite of one test keeps that test's own name,
# and is marked skipped when the test skips itself.  OUT also sets
# KVX_SUITES to the names it added, for the caller to give them their
# properties.  RUNNER, when given, starts each suite's process (the display
# programs' scripts/with-xvfb).
#
# A process per test costs a short test many times its own time (the
# program's libraries are loaded and relocated anew each time); a suite's
# tests share one.  A test whose suite ran before it in the same process
# starts from what the suite's fixture gives it, as it does under a plain
# run of the program.
cmake_minimum_required(VERSION 3.16)

execute_process(COMMAND "${EXE}" --gtest_list_tests
  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${EXE} did not list its tests (${status}):\n${errors}")
endif()

# Suites in the order listed, each with its tests.
set(suites)
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  if(line STREQUAL "")
    continue()
  endif()
  # A parameter's value or a type follows "  # ".
  string(REGEX REPLACE " +#.*" "" line "${line}")
  if(line MATCHES "^ ")
    string(STRIP "${line}" name)
    if(name MATCHES "^DISABLED_" OR suite MATCHES "^DISABLED_")
      continue()
    endif()
    list(APPEND "tests_${suite}" "${name}")
  else()
    string(REGEX REPLACE "\\.$" "" suite "${line}")
    list(APPEND suites "${suite}")
  endif()
endforeach()
list(REMOVE_DUPLICATES suites)

# A suite of many tests is run in parts of at most this many tests, so that
# no part keeps a runner long and the parts spread over the runners.
set(part_size 10)

set(runner)
if(RUNNER)
  set(runner "[==[${RUNNER}]==] ")
endif()

set(text "set(KVX_SUITES)\n")
foreach(suite IN LISTS suites)
  list(LENGTH "tests_${suite}" count)
  if(count EQUAL 0)
    continue()
  endif()
  math(EXPR parts "(${count} + ${part_size} - 1) / ${part_size}")
  set(part 0)
  while(part LESS parts)
    math(EXPR first "${part} * ${part_size}")
    math(EXPR part "${part} + 1")
    list(SUBLIST "tests_${suite}" ${first} ${part_size} names)
    if(count EQUAL 1)
      set(name "${suite}.${names}")
      set(filter "${name}")
    else()
      set(name "${suite}.*")
      if(parts GREATER 1)
        string(APPEND name "[${part}/${parts}]")
      endif()
      list(TRANSFORM names PREPEND "${suite}.")
      list(JOIN names ":" filter)
    endif()
    string(APPEND text "add_test([==[${name}]==] ${runner}[==[${EXE}]==] [==[--gtest_filter=${filter}]==])\n")
    if(count EQUAL 1)
      string(APPEND text "set_tests_properties([==[${name}]==] PROPERTIES SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==])\n")
    endif()
    string(APPEND text "list(APPEND KVX_SUITES [==[${name}]==])\n")
  endwhile()
endforeach()
file(WRITE "${OUT}" "${text}")
