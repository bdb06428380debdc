# The one place for compiler warnings. Project targets link `vq_warnings` PRIVATE, so the flags
# never reach third-party code (GoogleTest, Google Benchmark) built or linked alongside them.
# VQ_WERROR turns them into errors; test.sh builds with it on.
add_library(vq_warnings INTERFACE)
target_compile_options(vq_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow
  $<$<BOOL:${VQ_WERROR}>:-Werror>)
