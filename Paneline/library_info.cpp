// The library's name as it reports itself in its diagnostics.
extern "C" const char* paneline_library_name() { return "Paneline"; }
