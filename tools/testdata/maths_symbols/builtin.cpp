// A builtin: the compiler emits a call of the library's sin.
double PlantedBuiltin(double x) { return __builtin_sin(x); }
