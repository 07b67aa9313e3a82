# Instrumented builds. Flags go on every target, the plugin module and Dear ImGui
# included, so memory handed across the plugin boundary is checked on both sides.
set(QMW_INSTRUMENTED OFF)

if(QMW_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined)
  set(QMW_INSTRUMENTED ON)
endif()

if(QMW_TSAN)
  if(QMW_SANITIZE OR QMW_FUZZ)
    message(FATAL_ERROR "QMW_TSAN cannot be combined with QMW_SANITIZE or QMW_FUZZ")
  endif()
  # The dirt effect's worker thread is the plugin's one thread of its own.
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
  set(QMW_INSTRUMENTED ON)
endif()

if(QMW_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "QMW_FUZZ needs clang (libFuzzer): configure with -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang")
  endif()
  # Coverage instrumentation for all code; only the fuzz programs link libFuzzer's main.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  set(QMW_INSTRUMENTED ON)
endif()
