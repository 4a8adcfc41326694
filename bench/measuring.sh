# Shared by the benchmark scripts, which source it: whole-process measurements
# and their medians.

# "WALL_SECONDS CPU_SECONDS KILOBYTES" (CPU: user + system; kilobytes: the peak
# resident size) of one run of COMMAND, its output thrown away, timed by
# /usr/bin/time into TIME_FILE. Ends the script when the command fails.
measure_run() {  # TIME_FILE COMMAND [ARG ...]
    local time_file="$1"
    shift
    /usr/bin/time -f '%e %U %S %M' -o "$time_file" "$@" >/dev/null 2>&1 || {
        echo "$(basename "$0" .sh): $* failed" >&2
        exit 1
    }
    awk '{ printf "%s %.2f %s\n", $1, $2 + $3, $4 }' "$time_file"
}

# The median of the numbers on standard input, one a line.
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# A - B to two decimals.
difference() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a - b }'; }
