# Writes OUTPUT, a header defining MURNAVEL_BUILD_NUMBER: FIXED when the build was given one,
# else the number of commits of the checkout at SOURCE_DIR, else empty (the build has none).
# Run at every build; the header is rewritten only when the number changed.
set(number "${FIXED}")
if(number STREQUAL "")
  find_program(GIT git)
  if(GIT)
    execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} rev-parse --show-toplevel
      OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed ERROR_QUIET)
    # Only a checkout of these sources counts, not one that happens to hold them.
    if(NOT failed)
      file(REAL_PATH "${top}" top)
      file(REAL_PATH "${SOURCE_DIR}" source)
    endif()
    if(NOT failed AND top STREQUAL source)
      execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} rev-list --count HEAD
        OUTPUT_VARIABLE number OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed ERROR_QUIET)
      if(failed)
        set(number "")
      endif()
    endif()
  endif()
endif()
set(text "#pragma once\n#define MURNAVEL_BUILD_NUMBER \"${number}\"\n")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUTPUT}" "${text}")
endif()
