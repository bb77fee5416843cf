// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#ifndef AMBRIX_BENCHMARKHARNESS_H
#define AMBRIX_BENCHMARKHARNESS_H

#include <QtCore/QElapsedTimer>
#include <QtCore/QList>

#include <algorithm>
#include <cstdio>

namespace AmbrixTest {

// The middle of the sorted values; 0 for none.
inline double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

// Median nanoseconds per call of one batch of `iterations` calls, over `rounds`
// rounds, alternating with the floor so both see the same machine state.
struct Comparison
{
    double subject = 0;
    double floor = 0;
    double ratio() const { return floor > 0 ? subject / floor : 0; }
};

template<typename Subject, typename Floor>
Comparison compare(int rounds, int iterations, Subject subject, Floor floor)
{
    QList<double> subjectTimes;
    QList<double> floorTimes;
    auto time = [iterations](auto &&work) {
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < iterations; ++i)
            work();
        return double(timer.nsecsElapsed()) / iterations;
    };
    time(subject); // warm caches and lazily created state
    time(floor);
    for (int round = 0; round < rounds; ++round) {
        subjectTimes.append(time(subject));
        floorTimes.append(time(floor));
    }
    return { median(subjectTimes), median(floorTimes) };
}

inline void report(const char *name, const Comparison &result, double target)
{
    std::fprintf(stderr, "%s: %.0f ns against a floor of %.0f ns, ratio %.2f (target <= %.2f)\n",
                 name, result.subject, result.floor, result.ratio(), target);
}

} // namespace AmbrixTest

#endif
