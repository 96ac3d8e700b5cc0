#pragma once

namespace qm {

// Frequency in hertz in, output level in dB relative to the 1 V source out.
// Each reads the global CalcParams.
using TResponseFunc = double (*)(double frequency);

double ResponseFender(double f);
double ResponseMarshall(double f);
double ResponseVox(double f);
double ResponseJames(double f);
double ResponseESeries(double f);
double ResponseBench(double f);
double ResponseBigMuff(double f);
double ResponseHiwatt(double f);

} // namespace qm
