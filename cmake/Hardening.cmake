# Hardened binaries, as Debian builds its own (dpkg-buildflags with
# hardening=+all): position-independent executables, a stack protector,
# checked string and memory functions, and relocations made read-only
# before the program runs.
include(CheckCXXCompilerFlag)
include(CheckPIESupported)

set(CMAKE_POSITION_INDEPENDENT_CODE ON)
check_pie_supported()

add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security)
foreach(flag -fstack-clash-protection -fcf-protection)
  string(MAKE_C_IDENTIFIER "KORVANA_HAS${flag}" has_flag)
  check_cxx_compiler_flag(${flag} ${has_flag})
  if(${has_flag})
    add_compile_options(${flag})
  endif()
endforeach()

# The checked functions need the optimiser (glibc warns without it), and
# AddressSanitizer (the sanitizer and fuzzing builds) checks the same calls
# itself. Level 3 falls back to 2 where the compiler or glibc do not know it.
if(NOT KORVANA_SANITIZE AND NOT KORVANA_FUZZ)
  set(optimised "$<NOT:$<CONFIG:Debug>>")
  add_compile_options("$<${optimised}:-U_FORTIFY_SOURCE>" "$<${optimised}:-D_FORTIFY_SOURCE=3>")
endif()

add_link_options(LINKER:-z,relro LINKER:-z,now)
