# Fails, naming the folder, when the real captures are not where the tests
# look for them; the tests that read them are then skipped.
if(NOT IS_DIRECTORY "${FOLDER}")
  message(FATAL_ERROR
    "No captures folder at ${FOLDER}: every test that reads a real capture is "
    "skipped. Put the captures there or point ZENTRIO_STREAMS_DIR at them.")
endif()
