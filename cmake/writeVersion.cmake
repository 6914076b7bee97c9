# Writes the program's version text, "VERSION" or "VERSION (git COMMIT)"
# when built from a clone, into OUT; rewrites it only when it changed so that
# a build without a new commit relinks nothing.
execute_process(COMMAND git -C "${SOURCE_DIR}" describe --always --dirty --abbrev=10
                OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET
                RESULT_VARIABLE gitResult)
set(text "${VERSION}")
if(gitResult EQUAL 0 AND NOT commit STREQUAL "")
  set(text "${VERSION} (git ${commit})")
endif()
set(content "// Generated at build time.\n#include \"common/version.h\"\nnamespace mirvale {\nconst char* programVersion() { return \"${text}\"; }\n}  // namespace mirvale\n")
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
  if(old STREQUAL content)
    return()
  endif()
endif()
file(WRITE "${OUT}" "${content}")
