# Dear ImGui (>= 1.92) and stb_image: compiled into the plugin, never vendored.
set(IMGUI_DIR "${PROJECT_SOURCE_DIR}/third_party/imgui" CACHE PATH "Dear ImGui source folder (holding imgui.h)")
set(STB_DIR "/usr/include/stb" CACHE PATH "Folder holding stb_image.h")

if(NOT EXISTS "${IMGUI_DIR}/imgui.h")
  message(FATAL_ERROR "Dear ImGui not found in ${IMGUI_DIR}: run scripts/setup.sh or pass -DIMGUI_DIR=<path>")
endif()
file(STRINGS "${IMGUI_DIR}/imgui.h" QMW_IMGUI_VERSION_LINE REGEX "^#define[ \t]+IMGUI_VERSION_NUM[ \t]+[0-9]+")
string(REGEX MATCH "[0-9]+$" QMW_IMGUI_VERSION_NUM "${QMW_IMGUI_VERSION_LINE}")
if(NOT QMW_IMGUI_VERSION_NUM OR QMW_IMGUI_VERSION_NUM LESS 19200)
  message(FATAL_ERROR "Dear ImGui in ${IMGUI_DIR} is too old (IMGUI_VERSION_NUM ${QMW_IMGUI_VERSION_NUM}): 1.92 or newer is needed")
endif()
add_library(qmw_imgui STATIC
  "${IMGUI_DIR}/imgui.cpp" "${IMGUI_DIR}/imgui_draw.cpp"
  "${IMGUI_DIR}/imgui_tables.cpp" "${IMGUI_DIR}/imgui_widgets.cpp")
target_include_directories(qmw_imgui SYSTEM PUBLIC "${IMGUI_DIR}")
target_compile_definitions(qmw_imgui PUBLIC IMGUI_DISABLE_OBSOLETE_FUNCTIONS IMGUI_DISABLE_DEFAULT_SHELL_FUNCTIONS)
set_target_properties(qmw_imgui PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
  POSITION_INDEPENDENT_CODE ON)

if(NOT EXISTS "${STB_DIR}/stb_image.h")
  message(FATAL_ERROR "stb_image.h not found in ${STB_DIR}: run scripts/setup.sh or pass -DSTB_DIR=<path>")
endif()
add_library(qmw_stb INTERFACE)
target_include_directories(qmw_stb SYSTEM INTERFACE "${STB_DIR}")

find_package(OpenGL REQUIRED COMPONENTS OpenGL)
