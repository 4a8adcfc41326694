#pragma once

// The single as the shortest decimal that reads back as the same single
// (0.4f gives 0.4, not 0.4000000059604645), for JSON output.
double JsonSingle(float value);
