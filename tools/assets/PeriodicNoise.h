#pragma once
// Noise functions that repeat exactly over the unit square: sampled at
// u, v in [0, 1) they make pictures whose opposite edges continue each other.
// Every function is a pure function of its seed and arguments.

#include <cstdint>

class PeriodicNoise {
public:
    explicit PeriodicNoise(uint32_t seed) : seed_(seed) {}

    // Gradient noise with `cells` lattice cells per unit (cells >= 1);
    // values in about [-1, 1], 0 on the lattice points.
    double Gradient(double u, double v, int cells) const;

    // Sum of `octaves` gradient noises, starting at `cells` and doubling the
    // cells while multiplying the weight by `gain`; normalised to about [-1, 1].
    double Fractal(double u, double v, int cells, int octaves, double gain = 0.5) const;

    // Cellular noise: one feature point per cell of a `cells` x `cells` grid.
    // Distances (in cells) to the nearest and second nearest point, and a
    // number in [0, 1) that identifies the nearest point's cell.
    struct CellDistances {
        double Nearest;
        double Second;
        double NearestId;
    };
    CellDistances Cellular(double u, double v, int cells) const;

    // A number in [0, 1) fixed by the lattice point (i, j) of a grid with `cells` cells.
    double LatticeValue(int i, int j, int cells, uint32_t salt = 0) const;

private:
    uint32_t Hash(int i, int j, int cells, uint32_t salt) const;

    uint32_t seed_;
};

// 0 below edge0, 1 above edge1, a smooth cubic step in between.
double SmoothStep(double edge0, double edge1, double x);
