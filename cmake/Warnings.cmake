# Warnings (as errors) for our own code only; third-party targets do not link this.
add_library(qmw_warnings INTERFACE)
target_compile_options(qmw_warnings INTERFACE -Wall -Wextra -Wshadow)
if(QMW_WERROR)
  target_compile_options(qmw_warnings INTERFACE -Werror)
endif()
