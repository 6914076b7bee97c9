# The fuzz targets, each NAME:LIBRARY for NAMEFuzz.cpp and the library it
# exercises: built as fuzzers by fuzz/ and as regression tests by tests/fuzz/.
set(fuzzTargets
  ppgCompile:mirvale_compiler
  gateFile:mirvale_compiler
  iniText:mirvale_experiment
  sm2Pair:mirvale_data
  bruker:mirvale_data
  vnmr:mirvale_data
  textTable:mirvale_data
  recipe:mirvale_process
  receiveThread:mirvale_link
  simPulseProgrammer:mirvale_link
  simReceiver:mirvale_link
)
