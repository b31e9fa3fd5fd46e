// Ends with the status its argument gives, printing nothing: a test that
// fails without a word.
#include <cstdlib>

int main(int argc, char** argv) { return argc > 1 ? std::atoi(argv[1]) : 0; }
