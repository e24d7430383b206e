# Builds the programs for the browser: WebAssembly for WASI, by clang with
# Debian's wasi-libc and libc++ for wasm32 (packages wasi-libc,
# libc++-14-dev-wasm32, libclang-rt-14-dev-wasm32 and lld). Each program's
# main.cpp is compiled as it is; only the target differs.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)
set(CMAKE_EXECUTABLE_SUFFIX_CXX .wasm)
# Without their symbol names the modules are a fifth of the size.
set(CMAKE_EXE_LINKER_FLAGS_INIT -Wl,--strip-all)
# Nothing of the host may be found for the target.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
