// A Windows program that cannot start: the DLL it imports is not there.
extern "C" __declspec(dllimport) int AbsentValue();

int main() { return AbsentValue(); }
