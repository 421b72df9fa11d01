#pragma once
// This process's memory as the kernel counts it, for the benchmarks that measure peak memory.

namespace orva::test {

// A line of /proc/self/status ("VmRSS", "VmHWM") in bytes; aborts when it cannot be read, so a
// measurement never reports a made-up figure.
long long statusBytes(const char *key);

// Returns freed memory to the system and resets the peak (VmHWM) to the present resident size,
// so the next peak counts only what follows.
void resetPeak();

} // namespace orva::test
