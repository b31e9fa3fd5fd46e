// Linked into every test program of a build with AddressSanitizer.
//
// LeakSanitizer follows the thread-local blocks that glibc allocates for
// dlopen'd libraries (the OpenCL runtime loads several) and, depending only
// on where a block happens to land, takes one for another glibc's layout and
// crashes scanning it at exit ("Tracer caught signal 11"), failing a test
// that passed. Without that tracking it still scans every thread's static
// thread-local storage, which is where ours lives.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
