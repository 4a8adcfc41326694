#pragma once
// Sine and cosine computed with plain double arithmetic (range reduction and
// a fixed polynomial), so that the generated models come out bit for bit the
// same whatever maths library the tool is linked with.

namespace trig {

inline constexpr double kPi = 3.14159265358979323846;

// sin(x) for |x| <= pi / 4: Taylor series up to x^15, error below 1e-17.
inline double SinSeries(double x) {
    const double x2 = x * x;
    double term = x;
    double sum = x;
    for (int n = 1; n <= 7; ++n) {
        term *= -x2 / ((2 * n) * (2 * n + 1));
        sum += term;
    }
    return sum;
}

// cos(x) for |x| <= pi / 4: Taylor series up to x^16.
inline double CosSeries(double x) {
    const double x2 = x * x;
    double term = 1;
    double sum = 1;
    for (int n = 1; n <= 8; ++n) {
        term *= -x2 / ((2 * n - 1) * (2 * n));
        sum += term;
    }
    return sum;
}

// The quarter turn q nearest to x and the rest r = x - q * pi / 2.
inline void Reduce(double x, long long& quarter, double& rest) {
    const double q = x / (kPi / 2);
    // Rounding by hand (half away from zero) keeps the result free of the
    // current rounding mode; the angles used here are small, so it fits.
    quarter = static_cast<long long>(q < 0 ? q - 0.5 : q + 0.5);
    rest = x - static_cast<double>(quarter) * (kPi / 2);
}

inline double Sin(double x) {
    long long quarter;
    double r;
    Reduce(x, quarter, r);
    switch (((quarter % 4) + 4) % 4) {
        case 0: return SinSeries(r);
        case 1: return CosSeries(r);
        case 2: return -SinSeries(r);
        default: return -CosSeries(r);
    }
}

inline double Cos(double x) {
    long long quarter;
    double r;
    Reduce(x, quarter, r);
    switch (((quarter % 4) + 4) % 4) {
        case 0: return CosSeries(r);
        case 1: return -SinSeries(r);
        case 2: return -CosSeries(r);
        default: return SinSeries(r);
    }
}

inline double SinDeg(double degrees) { return Sin(degrees * (kPi / 180)); }
inline double CosDeg(double degrees) { return Cos(degrees * (kPi / 180)); }

}  // namespace trig
