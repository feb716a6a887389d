# Shared by the benchmark scripts: sourced, not run.

# Microseconds since the epoch, without starting a process (needs bash 5).
now() {
    local t=${EPOCHREALTIME/./}
    echo $((10#$t))
}

# The median of the numbers on standard input, one a line.
median() {
    sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
