// A shared library as games ship them beside their program.
extern "C" int brivet_test_engine_version() { return 1; }
