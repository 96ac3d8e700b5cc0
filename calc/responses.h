#pragma once

namespace qm {

struct TCalcParams;

// The circuit's parameters and a frequency in hertz in, output level in dB
// relative to the 1 V source out. Each reads only its arguments.
using TResponseFunc = double (*)(const TCalcParams& params, double frequency);

double ResponseFender(const TCalcParams& p, double f);
double ResponseMarshall(const TCalcParams& p, double f);
double ResponseVox(const TCalcParams& p, double f);
double ResponseJames(const TCalcParams& p, double f);
double ResponseESeries(const TCalcParams& p, double f);
double ResponseBench(const TCalcParams& p, double f);
double ResponseBigMuff(const TCalcParams& p, double f);
double ResponseHiwatt(const TCalcParams& p, double f);

} // namespace qm
