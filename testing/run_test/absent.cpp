// A DLL that needs_absent_dll imports from, built where Wine does not look.
extern "C" __declspec(dllexport) int AbsentValue() { return 7; }
