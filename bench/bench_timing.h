// The benches' timing: the best of a number of rounds, in seconds, with an optional set-up before each
// round that is not timed.
#pragma once
#include <algorithm>
#include <chrono>

template <class Setup, class F> double best_of(int rounds, Setup setup, F f) {
    double best = 1e30;
    for (int r = 0; r < rounds; ++r) {
        setup();
        auto t0 = std::chrono::steady_clock::now();
        f();
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        best = std::min(best, s);
    }
    return best;
}

template <class F> double best_of(int rounds, F f) {
    return best_of(
        rounds, [] {}, f);
}
