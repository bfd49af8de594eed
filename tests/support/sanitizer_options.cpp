// Built into every test program. Under AddressSanitizer, allocations are
// recorded with their whole call stack: SDL is built without frame pointers,
// so the fast unwinder stops at SDL's own frame, and a leaked surface could
// not be told by its stack from the font surface, which lsan.supp allows.
// Options given in ASAN_OPTIONS still take precedence.
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }
