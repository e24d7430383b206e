# Builds the programs for the browser: WebAssembly for WASI, by clang with
# Debian's wasi-libc and libc++ for wasm32 (packages wasi-libc,
# libc++-22-dev-wasm32, libclang-rt-22-dev-wasm32 and lld-22). Each program's
# main.cpp is compiled as it is; only the target differs.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
set(CMAKE_CXX_COMPILER clang++-22)
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasip1)
# Debian keeps WASI's C library under the target's old name, wasm32-wasi,
# which clang 22 no longer looks in, and libc++ 22 for wasm32 under LLVM 22's
# own folder, built without exceptions (the programs throw nothing).
# site/build/trace.mjs names them the same way.
set(CMAKE_CXX_FLAGS_INIT
    "-fno-exceptions -isystem /usr/lib/llvm-22/include/wasm32-wasi/c++/v1 -isystem /usr/include/wasm32-wasi")
set(CMAKE_EXECUTABLE_SUFFIX_CXX .wasm)
# Without their symbol names the modules are a fifth of the size.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-B/usr/lib/wasm32-wasi -L/usr/lib/llvm-22/lib/wasm32-wasi -L/usr/lib/wasm32-wasi -Wl,--strip-all")
# Nothing of the host may be found for the target.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
