# Hardening of the programs, as a system tool on Debian is expected to have
# it: position-independent executables, fortified libc calls, stack guards
# and a read-only relocation table resolved at start-up; on MinGW the PE
# equivalents (ASLR, including high-entropy, and no-execute data).
# The flags ride on the interface target foldersweep_hardening. Included
# before any target is defined: CMAKE_POSITION_INDEPENDENT_CODE applies to
# the targets made after it.
include_guard(GLOBAL)
include(CheckPIESupported)
include(CheckCXXCompilerFlag)

option(FOLDERSWEEP_HARDEN "Build with the hardening flags" ON)
add_library(foldersweep_hardening INTERFACE)

if(FOLDERSWEEP_HARDEN)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  check_pie_supported(LANGUAGES CXX)

  if(MINGW)
    target_link_options(foldersweep_hardening INTERFACE
      -Wl,--dynamicbase -Wl,--nxcompat -Wl,--high-entropy-va)
  else()
    # _FORTIFY_SOURCE acts only when optimising; a sanitized build leaves it
    # to the sanitizer's own checks of the same calls, which it would hide.
    if(NOT (FOLDERSWEEP_SANITIZE OR FOLDERSWEEP_FUZZ))
      target_compile_options(foldersweep_hardening INTERFACE
        "$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
    endif()
    target_compile_options(foldersweep_hardening INTERFACE -fstack-protector-strong)
    check_cxx_compiler_flag(-fstack-clash-protection FOLDERSWEEP_HAS_CLASH_PROTECTION)
    if(FOLDERSWEEP_HAS_CLASH_PROTECTION)
      target_compile_options(foldersweep_hardening INTERFACE -fstack-clash-protection)
    endif()
    if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
      target_compile_options(foldersweep_hardening INTERFACE -fcf-protection)
    endif()
    target_link_options(foldersweep_hardening INTERFACE -Wl,-z,relro -Wl,-z,now)
  endif()
endif()
