# Fails when the plugin file needs a newer glibc or C++ runtime than the systems pilots run:
# every versioned symbol it imports must be at most the floor below.
# cmake -DPLUGIN=<Quenmarrow.xpl> -P plugin_symbol_versions.cmake
set(floor_GLIBC 2.35)      # Ubuntu 22.04
set(floor_GLIBCXX 3.4.29)  # libstdc++ of GCC 11; Ubuntu 22.04 ships 3.4.30
set(floor_CXXABI 1.3.13)
set(floor_GCC 7.0.0)       # libgcc_s

find_program(READELF NAMES readelf REQUIRED)
execute_process(COMMAND "${READELF}" -W --dyn-syms "${PLUGIN}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "readelf failed on ${PLUGIN}: ${err}")
endif()
string(REGEX MATCHALL "@+(GLIBC|GLIBCXX|CXXABI|GCC)_[0-9.]+" tags "${out}")
if(NOT tags)
  message(FATAL_ERROR "no versioned symbol found in ${PLUGIN}")
endif()
list(TRANSFORM tags REPLACE "^@+" "")
list(REMOVE_DUPLICATES tags)
set(bad "")
foreach(tag IN LISTS tags)
  string(REGEX MATCH "^([A-Z]+)_([0-9.]+)$" _ "${tag}")
  set(family "${CMAKE_MATCH_1}")
  set(version "${CMAKE_MATCH_2}")
  if(version VERSION_GREATER floor_${family})
    string(REGEX MATCHALL "[^ \n]+@+${tag}[^\n]*" users "${out}")
    list(APPEND bad "${tag} (above ${floor_${family}}): ${users}")
  endif()
endforeach()
list(SORT tags)
message(STATUS "versions needed: ${tags}")
if(bad)
  list(JOIN bad "\n" text)
  message(FATAL_ERROR "${PLUGIN} needs more than the supported systems give:\n${text}")
endif()
