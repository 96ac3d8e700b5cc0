#pragma once

#include <complex>
#include <span>
#include <vector>

#include "calc/transfer.h"

namespace qm {

// One section, a0 = 1: y = b0 x + b1 x[-1] + b2 x[-2] - a1 y[-1] - a2 y[-2].
// A first-order section has b2 = a2 = 0.
struct TBiquad {
    double b0, b1, b2, a1, a2;
};

constexpr double MinSampleRate = 8000;
constexpr double MaxSampleRate = 384000;
// Lower ones give nothing a listener could hear and, far enough down, an
// infinite bilinear constant.
constexpr double MinPrewarpHz = 1;

struct TDigitalFilter {
    double sampleRate = 48000;
    double prewarpHz = 0;          // 0: none
    std::vector<TBiquad> sections; // in cascade order
};

// Throws Error naming the problem: a rate outside MinSampleRate..MaxSampleRate.
void CheckSampleRate(double sampleRate);
// A prewarp frequency as the user gave it: throws Error unless it is a finite
// number from MinPrewarpHz to below Nyquist.
void CheckPrewarp(double sampleRate, double prewarpHz);
// Both, with a prewarp of 0 standing for none.
void CheckDigitalParameters(double sampleRate, double prewarpHz);

// The bilinear constant K in s = K (1 - 1/z) / (1 + 1/z): 2 fs, or with
// prewarping the value that maps prewarpHz onto itself.
double BilinearConstant(double sampleRate, double prewarpHz);

// The analog frequency whose response the digital filter shows at f.
double AnalogFrequency(double f, double sampleRate, double prewarpHz);

// Bilinear image of h as a cascade. Poles and zeros are grouped into sections
// to minimise the response error that rounding the coefficients to float can
// cause over 20 Hz..20 kHz; sections are ordered with poles nearest the unit
// circle last; the gain is spread so all sections have the same peak gain,
// the smallest largest section peak any spreading allows. Throws Error rather
// than give a cascade with non-finite coefficients or fewer sections than
// half the network's order, rounded up.
TDigitalFilter BilinearCascade(const TTransfer& h, double sampleRate, double prewarpHz = 0);

std::complex<double> CascadeResponse(std::span<const TBiquad> sections, double f, double sampleRate);
// Largest |H| of the sections over DC..Nyquist on the grid the gain spreading uses.
double SectionPeak(const TBiquad& section, double sampleRate);

} // namespace qm
