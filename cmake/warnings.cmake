add_library(qelvo_warnings INTERFACE)
target_compile_options(qelvo_warnings INTERFACE -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
