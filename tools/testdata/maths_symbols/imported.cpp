// A program whose maths comes from a DLL: the Windows runtime's _hypot.
#include <cmath>
#include <cstdlib>
int main(int argc, char**) { return int(std::hypot(double(argc), 2.0)) > 100 ? EXIT_FAILURE : EXIT_SUCCESS; }
