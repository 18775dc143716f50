briefwart_fuzz_target(ini_fuzz ini_fuzz.cpp)
