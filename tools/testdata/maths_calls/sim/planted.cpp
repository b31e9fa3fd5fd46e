// What tools/check_maths_calls.py must find (two lines) and must leave alone.
double Turn(double y, double x) { return std::atan2(y, x); }
double Decay(double t) { return 1.0 + exp(-t); }
std::string log(4, ' ');
double Member(const Thing& t) { return t.log(2.0) + t->pow(2.0); }
