// The library's name as it reports itself in its diagnostics.
extern "C" const char* pinewell_library_name() { return "libpinewell"; }
